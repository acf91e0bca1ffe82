#include "configviewer/ConfigViewerForm.h"

#include "configviewer/ConfigViewerLog.h"
#include "configviewer/NodeLabelDelegate.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/KeptConfigChanges.h"
#include "interfaces/SavableText.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/runtime/DatePattern.h"
#include "interfaces/SettingVariant.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>

namespace qv {

namespace {

    // The window's design: client area and the texts the start-up replaces.
    constexpr int s_designWidth = 8820;
    constexpr int s_designHeight = 4995;

    // The viewer's texts, below its section; a missing key reads as an empty text.
    ConfigSetting<QString> text(const char* name)
    {
        return ConfigSetting<QString>(name, "", QVariant(), MissingKey::Leave, &settingText);
    }
    const ConfigSetting<QString> s_mainFormTitle = text("Strings.MainFormTitle");
    const ConfigSetting<QString> s_addEntryCaption = text("Strings.TreeViewRightMenu.AddEntry");
    const ConfigSetting<QString> s_copyCodeInsertCaption = text("Strings.TreeViewRightMenu.CopyCodeInsert");
    const ConfigSetting<QString> s_deleteEntryCaption = text("Strings.TreeViewRightMenu.DeleteEntry");
    const ConfigSetting<QString> s_openSubtreeCaption = text("Strings.TreeViewRightMenu.OpenSubtree");
    const ConfigSetting<QString> s_saveSubtreeCaption = text("Strings.TreeViewRightMenu.SaveSubtree");
    const ConfigSetting<QString> s_codeInsertPrefix = text("Strings.CodeInsertPrefix");
    const ConfigSetting<QString> s_codeInsertSuffix = text("Strings.CodeInsertSuffix");
    const ConfigSetting<QString> s_attachDialogueTitle = text("Strings.AttachDialogueTitle");
    const ConfigSetting<QString> s_saveDialogueTitle = text("Strings.SaveDialogueTitle");

    // Below "CommonFormat.StringConstants".
    const QString s_stringConstants = QStringLiteral("CommonFormat.StringConstants");
    const ConfigSetting<QString> s_externalDateTimeFormat = text("ExternalDateTimeFormat");
    const ConfigSetting<QString> s_configFileExtension = text("ConfigFileExtension");

    // The viewer's metrics below "CommonFormat.FormLayout", read afresh by every layout; a missing
    // one reads 0.
    ConfigSetting<qint16> metric(const char* name) { return FormLayoutMetrics::setting(name, MissingKey::Leave); }
    const ConfigSetting<qint16> s_border = metric("Border");
    const ConfigSetting<qint16> s_valuePanelWidth = metric("ValuePanelWidth");
    const ConfigSetting<qint16> s_labelColumnWidth = metric("LabelColumnWidth");
    const ConfigSetting<qint16> s_textOffset = metric("TextOffset");
    const ConfigSetting<qint16> s_rowHeight = metric("RowHeight");
    const ConfigSetting<qint16> s_buttonWidth = metric("ButtonWidth");

    const QStringList& contentTypes()
    {
        static const QStringList s_types { QStringLiteral("Boolean"), QStringLiteral("Byte"),
            QStringLiteral("Currency"), QStringLiteral("Date"), QStringLiteral("Decimal"), QStringLiteral("Double"),
            QStringLiteral("Empty"), QStringLiteral("Integer"), QStringLiteral("Long"), QStringLiteral("Single"),
            QStringLiteral("String") };
        return s_types;
    }

    AutomationError noCurrentEntry()
    {
        return AutomationError::objectNotSet();
    }

} // namespace

ConfigViewerForm::ConfigViewerForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmConfigViewer"));
    setWindowTitle(QStringLiteral("Config Viewer"));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvwConfig"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSortingEnabled(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_tree->setItemDelegate(new NodeLabelDelegate(
        [this](const QString& path, const QString& text) { return onLabelEdited(path, text); }, m_tree));

    m_typeLabel = new QLabel(QStringLiteral("Content Type"), this);
    m_typeLabel->setObjectName(QStringLiteral("lblContentType"));
    m_typeBox = new QComboBox(this);
    m_typeBox->setObjectName(QStringLiteral("cboContentType"));
    m_typeBox->setEditable(true);
    m_typeBox->setInsertPolicy(QComboBox::NoInsert);
    m_typeBox->setEditText(QStringLiteral("Combo1"));
    m_contentLabel = new QLabel(QStringLiteral("Content"), this);
    m_contentLabel->setObjectName(QStringLiteral("lblContent"));
    m_contentBox = new QPlainTextEdit(this);
    m_contentBox->setObjectName(QStringLiteral("txtContent"));
    m_contentBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_contentBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_contentBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_contentBox->installEventFilter(this);
    m_saveButton = new QPushButton(QStringLiteral("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("cmdSave"));

    // The tab order of the window's design.
    setTabOrder(m_tree, m_typeBox);
    setTabOrder(m_typeBox, m_contentBox);
    setTabOrder(m_contentBox, m_saveButton);

    m_popup = new QMenu(QStringLiteral("Popup"), this);
    m_popup->setObjectName(QStringLiteral("mnuPopup"));
    const auto addItem = [this](const char* name, const QString& caption, void (ConfigViewerForm::*handler)()) {
        QAction* action = m_popup->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    m_addEntryAction = addItem("mnuAddEntry", QStringLiteral("Add Entry"), &ConfigViewerForm::onAddEntry);
    m_deleteEntryAction = addItem("mnuDeleteEntry", QStringLiteral("Delete Entry"), &ConfigViewerForm::onDeleteEntry);
    m_openSubtreeAction
        = addItem("mnuOpenSubtree", QStringLiteral("Open Subtree From File..."), &ConfigViewerForm::onOpenSubtree);
    m_saveSubtreeAction
        = addItem("mnuSaveSubtree", QStringLiteral("Save Subtree To File..."), &ConfigViewerForm::onSaveSubtree);
    m_copyCodeInsertAction
        = addItem("mnuCopyCodeInsert", QStringLiteral("Copy Code Insert"), &ConfigViewerForm::onCopyCodeInsert);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &ConfigViewerForm::onCurrentNodeChanged);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &ConfigViewerForm::onContextMenu);
    connect(m_typeBox, &QComboBox::activated, this, &ConfigViewerForm::onTypePicked);
    connect(m_saveButton, &QPushButton::clicked, this, &ConfigViewerForm::onSave);

    m_skeleton.setBootFile(bootFileName);
    m_skeleton.setUnloadRoutine([this] { releaseTree(); });

    // The window's design: its size, and its controls placed by the usual metrics.
    TwipsLayout(this).resizeClient(this, s_designWidth, s_designHeight);
    placeControls(s_designMetrics);
}

ConfigViewerForm::~ConfigViewerForm()
{
    unload();
}

// ---- start-up and unload

bool ConfigViewerForm::load()
{
    return m_skeleton.load([this] { startUp(); }) != ProgramSkeleton::LoadResult::NotAttached;
}

void ConfigViewerForm::startUp()
{
    m_cfg = ConfigClient::root();
    m_events = EventConnection(
        m_cfg.handle(), [this](const QString& event, QVariantList& args) { onConfigEvent(event, args); },
        [this] { onReadvised(); });
    // Told from within a call or from the event loop: shown once the work at hand is done.
    KeptConfigChanges::setRefusalListener([this](const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { onKeptChangeRefused(message); }, Qt::QueuedConnection);
    });

    m_typeBox->addItems(contentTypes());
    readCaptions();
    layoutForm();
    refreshTreeView();

    if (m_tree->topLevelItemCount() == 0) {
        MessageBox::show(QStringLiteral("No Config Source Loaded"));
        return;
    }
    // Making the first node current shows its entry.
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void ConfigViewerForm::readCaptions()
{
    const ConfigSection section = m_skeleton.section();
    setWindowTitle(section.read(s_mainFormTitle));
    m_addEntryAction->setText(section.read(s_addEntryCaption));
    m_copyCodeInsertAction->setText(section.read(s_copyCodeInsertCaption));
    m_deleteEntryAction->setText(section.read(s_deleteEntryCaption));
    m_openSubtreeAction->setText(section.read(s_openSubtreeCaption));
    m_saveSubtreeAction->setText(section.read(s_saveSubtreeCaption));
}

void ConfigViewerForm::unload()
{
    m_skeleton.unload();
}

void ConfigViewerForm::releaseTree()
{
    KeptConfigChanges::setRefusalListener({});
    try {
        m_events.disconnect();
    } catch (const std::exception& failure) {
        qCInfo(lcConfigViewer) << "disconnecting from the tree:" << failure.what();
    }
    m_shownEntry = ConfigEntryRef();
    m_cfg = ConfigEntryRef();
}

void ConfigViewerForm::closeEvent(QCloseEvent* event)
{
    // A pending edit of the content box is kept, as leaving the box would keep it.
    trap("Form_Unload", [this] { commitContent(false); });
    unload();
    event->accept();
}

// ---- layout

void ConfigViewerForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_cfg)
        layoutForm();
}

void ConfigViewerForm::layoutForm()
{
    trap("LayoutForm", [this] { placeControls(readLayoutMetrics()); });
}

ConfigViewerForm::LayoutMetrics ConfigViewerForm::readLayoutMetrics() const
{
    const ConfigSection layout(m_skeleton.trap(), FormLayoutMetrics::section);
    const auto read = [&](const ConfigSetting<qint16>& setting) { return LayoutMetric(layout.read(setting)); };
    return LayoutMetrics { read(s_border), read(s_valuePanelWidth), read(s_labelColumnWidth), read(s_textOffset),
        read(s_rowHeight), read(s_buttonWidth) };
}

void ConfigViewerForm::placeControls(const LayoutMetrics& metrics)
{
    // The tree fills the left; the value panel, ValuePanelWidth wide, stands at its right with two
    // rows of caption and box and the Save button under the content box. A placement that cannot
    // be made ends the layout there, and the later controls stay where they were.
    const TwipsLayout layout(this);
    const LayoutMetric border = metrics.border;
    const LayoutMetric panelWidth = metrics.valuePanelWidth;
    const LayoutMetric labelWidth = metrics.labelColumnWidth;
    const LayoutMetric rowHeight = metrics.rowHeight;
    const int width = layout.outerWidth();
    const int height = layout.outerHeight();

    const int treeLeft = border;
    const int treeTop = border;
    const int treeWidth = width - 4 * border - panelWidth;
    const int treeHeight = height - (LayoutMetric(1030) - 2 * border);
    layout.place(m_tree, treeLeft, treeTop, treeWidth, treeHeight);

    const int panelLeft = treeLeft + treeWidth + border;
    layout.place(m_typeLabel, panelLeft, treeTop + metrics.textOffset, labelWidth, rowHeight);
    const int typeBoxHeight = layout.toTwipsY(m_typeBox->sizeHint().height());
    layout.place(m_typeBox, panelLeft + (labelWidth + border), treeTop, panelWidth - (labelWidth + border),
        typeBoxHeight);

    const int secondRow = treeTop + typeBoxHeight + border;
    layout.place(m_contentLabel, panelLeft, secondRow + metrics.textOffset, labelWidth, rowHeight);
    const int contentTop = secondRow + (rowHeight + border);
    const int contentHeight = treeHeight - 3 * (rowHeight + border);
    layout.place(m_contentBox, panelLeft, contentTop, panelWidth, contentHeight);
    layout.place(m_saveButton, panelLeft + panelWidth - metrics.buttonWidth, contentTop + contentHeight + border,
        metrics.buttonWidth, rowHeight);
}

// ---- the tree

void ConfigViewerForm::refreshTreeView()
{
    // Nodes that events added while the boot file was attached (a new "Componants" under the root)
    // are made again by the fill.
    trap("RefreshTreeView", [this] {
        m_tree->clear();
        loadConfigEntry(m_cfg, m_tree->invisibleRootItem());
    });
}

void ConfigViewerForm::loadConfigEntry(const ConfigEntryRef& entry, QTreeWidgetItem* parentNode)
{
    // Depth first, in the order of each child collection. The calls below let other changes in;
    // when one of them removed nodes, the parent node is looked up again by its path.
    const QString parentReference = QStringLiteral("Root.") + nodeReference(parentNode);
    for (const ConfigEntryRef& child : entry.ConfigEntries()) {
        const int removals = m_nodeRemovals;
        const QString name = child.Name();
        if (removals != m_nodeRemovals) {
            parentNode = parentNode == m_tree->invisibleRootItem() ? parentNode : nodeOf(parentReference);
            if (!parentNode)
                return;
        }
        loadConfigEntry(child, addNode(parentNode, parentNode->childCount(), name));
    }
}

std::vector<ConfigViewerForm::NameTree> ConfigViewerForm::readNames(const ConfigEntryRef& entry)
{
    std::vector<NameTree> children;
    for (const ConfigEntryRef& child : entry.ConfigEntries()) {
        QString name = child.Name();
        children.push_back({ std::move(name), readNames(child) });
    }
    return children;
}

void ConfigViewerForm::mergeNodes(QTreeWidgetItem* parentNode, const std::vector<NameTree>& children)
{
    // Nodes whose entries are gone go, nodes of new entries come at their entries' places, and the
    // nodes that still stand keep their state (current, expanded, being renamed).
    const auto named = [](const std::vector<NameTree>& list, const QString& name) {
        return std::any_of(list.begin(), list.end(), [&](const NameTree& each) { return each.name == name; });
    };
    for (int i = parentNode->childCount() - 1; i >= 0; --i) {
        if (!named(children, parentNode->child(i)->text(0)))
            removeNode(parentNode->child(i));
    }
    for (int i = 0; i < int(children.size()); ++i) {
        const QString& name = children[size_t(i)].name;
        QTreeWidgetItem* node = parentNode->child(i);
        if (!node || node->text(0) != name) {
            // An entry that moved among its siblings gets a new node at its place.
            for (int later = i + 1; later < parentNode->childCount(); ++later) {
                if (parentNode->child(later)->text(0) == name) {
                    removeNode(parentNode->child(later));
                    break;
                }
            }
            node = addNode(parentNode, i, name);
        }
        mergeNodes(node, children[size_t(i)].children);
    }
}

void ConfigViewerForm::removeNode(QTreeWidgetItem* node)
{
    // The items are plain data of the tree widget; no signal of theirs is on the stack here.
    ++m_nodeRemovals;
    delete node;
}

QTreeWidgetItem* ConfigViewerForm::addNode(QTreeWidgetItem* parentNode, int position, const QString& text)
{
    auto* node = new QTreeWidgetItem(QStringList { text });
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    parentNode->insertChild(std::clamp(position, 0, parentNode->childCount()), node);
    return node;
}

QString ConfigViewerForm::nodePath(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (const QTreeWidgetItem* at = node; at && at->treeWidget() && at != at->treeWidget()->invisibleRootItem();
         at = at->parent())
        texts.prepend(at->text(0));
    return texts.join(QLatin1Char('\\'));
}

QString ConfigViewerForm::nodeReference(const QTreeWidgetItem* node)
{
    return nodePath(node).replace(QLatin1Char('\\'), QLatin1Char('.'));
}

ConfigEntryRef ConfigViewerForm::entryOfNode(const QTreeWidgetItem* node) const
{
    if (!node || !m_cfg)
        return {};
    return m_cfg.Entry(nodeReference(node));
}

ConfigEntryRef ConfigViewerForm::currentEntry() const
{
    ConfigEntryRef entry = entryOfNode(m_tree->currentItem());
    if (!entry)
        throw noCurrentEntry();
    return entry;
}

QTreeWidgetItem* ConfigViewerForm::nodeOf(const QString& reference) const
{
    // The root's own reference leads to the tree's invisible top, under which its children stand.
    const QString rootName = QStringLiteral("Root");
    if (reference == rootName)
        return m_tree->invisibleRootItem();
    if (!reference.startsWith(rootName + QLatin1Char('.')))
        return nullptr;
    // Names are unique among siblings, so the path is followed level by level.
    QTreeWidgetItem* node = m_tree->invisibleRootItem();
    const QStringList texts = reference.mid(rootName.size() + 1).split(QLatin1Char('.'));
    for (const QString& text : texts) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i) {
            if (node->child(i)->text(0) == text)
                next = node->child(i);
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// ---- events of the configuration tree

void ConfigViewerForm::onConfigEvent(const QString& event, QVariantList& args)
{
    ++m_changesHeard;
    // The event names the entry as the mirror knows it: the handlers' reads make no call.
    const ConfigEntryRef entry = ConfigEntryRef::fromEvent(args);
    if (!entry)
        return;
    if (event == QLatin1String("AfterNewConfigEntryAdd"))
        trap("mobjCfg_AfterNewConfigEntryAdd", [&] { onEntryAdded(entry); });
    else if (event == QLatin1String("BeforeConfigEntryDelete"))
        trap("mobjCfg_BeforeConfigEntryDelete", [&] { onEntryLeaving(entry); });
    else if (event == QLatin1String("ConfigEntryNameChange"))
        trap("mobjCfg_ConfigEntryNameChange", [&] { onEntryRenamed(entry); });
}

void ConfigViewerForm::onEntryAdded(const ConfigEntryRef& entry)
{
    const QString parentReference = entry.Parent().Reference();
    const qint16 index = entry.Index();
    const QString name = entry.Name();
    QTreeWidgetItem* parentNode = nodeOf(parentReference);
    if (!parentNode)
        return;
    // Nodes stand in the order of their entries' collection, so the entry's index is its place.
    QTreeWidgetItem* node = addNode(parentNode, index - 1, name);
    m_tree->scrollToItem(node);
}

void ConfigViewerForm::onEntryLeaving(const ConfigEntryRef& entry)
{
    QTreeWidgetItem* node = nodeOf(entry.Reference());
    if (!node || node == m_tree->invisibleRootItem())
        return;
    removeNode(node);
}

void ConfigViewerForm::onReadvised()
{
    // The store had dropped this viewer for falling behind, and the changes made meanwhile were
    // missed: the tree is read again and its nodes follow it, as the change events would have made
    // them; then the current entry is shown as it now is.
    trap("mobjCfg_Readvised", [this] {
        std::vector<NameTree> names;
        // A reading that changes came in during is read again; the events have already changed
        // the nodes, and a merge with the older reading would undo them.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int heard = m_changesHeard;
            names = readNames(m_cfg);
            if (heard == m_changesHeard)
                break;
        }
        {
            // The current node is shown below, once the nodes are whole.
            const QSignalBlocker quiet(m_tree);
            mergeNodes(m_tree->invisibleRootItem(), names);
        }
        // What the person is typing for the entry that is still current stays in the box.
        const bool editing = m_contentBox->document()->isModified() && m_shownEntry
            && m_shownEntry.isSameEntry(entryOfNode(m_tree->currentItem()));
        if (!editing)
            onCurrentNodeChanged();
    });
}

void ConfigViewerForm::onEntryRenamed(const ConfigEntryRef& entry)
{
    // Entries created by reference join the tree as "New Entry" and are named at once; the node
    // must follow, or its path would no longer lead to its entry.
    // The node is found by its entry, never by the entry's Index (siblings keep their old Index
    // after a removal): it is the one child node whose text names none of the entry's siblings,
    // as it still holds the entry's old name. Every remote call is made before the nodes are
    // looked at, since the calls let other changes in.
    const ConfigEntryRef parent = entry.Parent();
    const QString parentReference = parent.Reference();
    const QString name = entry.Name();
    QSet<QString> siblingNames;
    for (const ConfigEntryRef& sibling : parent.ConfigEntries()) {
        if (!sibling.isSameEntry(entry))
            siblingNames.insert(sibling.Name().toCaseFolded());
    }
    QTreeWidgetItem* parentNode = nodeOf(parentReference);
    if (!parentNode)
        return;
    QTreeWidgetItem* renamed = nullptr;
    for (int i = 0; i < parentNode->childCount(); ++i) {
        QTreeWidgetItem* node = parentNode->child(i);
        if (siblingNames.contains(node->text(0).toCaseFolded()))
            continue;
        // A node that already bears the name (or a letter case of it) is the one.
        if (!renamed || node->text(0).compare(name, Qt::CaseInsensitive) == 0)
            renamed = node;
    }
    if (renamed && renamed->text(0) != name)
        renamed->setText(0, name);
}

// ---- selection and the value panel

void ConfigViewerForm::onCurrentNodeChanged()
{
    trap("tvwConfig_NodeClick", [this] {
        const QTreeWidgetItem* node = m_tree->currentItem();
        if (!node) {
            showEntry({});
            return;
        }
        const ConfigEntryRef entry = entryOfNode(node);
        if (!entry) {
            showEntry({});
            throw noCurrentEntry();
        }
        showEntry(entry);
    });
}

void ConfigViewerForm::onContextMenu(const QPoint& position)
{
    QTreeWidgetItem* node = m_tree->itemAt(position);
    if (!node)
        return;
    m_tree->setCurrentItem(node);
    m_popup->popup(m_tree->viewport()->mapToGlobal(position));
}

void ConfigViewerForm::showEntry(const ConfigEntryRef& entry)
{
    // What was typed for the entry shown so far goes to that entry before another is shown.
    commitContent(false);
    const int serial = ++m_displaySerial;
    QString type;
    QString text;
    if (entry) {
        type = entry.ContentType();
        text = displayText(entry, type);
    }
    if (serial != m_displaySerial)
        return;
    m_shownEntry = entry;
    m_typeBox->setEditText(type);
    m_contentBox->setPlainText(text);
    m_contentBox->document()->setModified(false);
}

QString ConfigViewerForm::displayText(const ConfigEntryRef& entry, const QString& contentType) const
{
    static const QStringList s_numbers { QStringLiteral("Currency"), QStringLiteral("Decimal"),
        QStringLiteral("Double"), QStringLiteral("Integer"), QStringLiteral("Long"), QStringLiteral("Byte"),
        QStringLiteral("Single") };
    if (contentType == QLatin1String("Boolean"))
        return entry.GetContent().toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (contentType == QLatin1String("Date")) {
        const QString pattern
            = ConfigSection(m_skeleton.trap(), s_stringConstants).read(s_externalDateTimeFormat);
        return DatePattern::format(SettingVariant::toDate(entry.GetContent()), pattern);
    }
    if (s_numbers.contains(contentType))
        return SettingVariant::toText(entry.GetContent());
    if (contentType == QLatin1String("String"))
        return entry.GetContent().toString();
    return {};
}

bool ConfigViewerForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentBox && event->type() == QEvent::FocusOut)
        trap("txtContent_LostFocus", [this] { commitContent(true); });
    return QWidget::eventFilter(watched, event);
}

void ConfigViewerForm::commitContent(bool showAgain)
{
    // Only a changed text is written, and only to the entry it was typed for.
    if (!m_contentBox->document()->isModified() || !m_shownEntry)
        return;
    const ConfigEntryRef entry = m_shownEntry;
    const QString text = m_contentBox->toPlainText();
    m_contentBox->document()->setModified(false);
    // A refused text is logged by the store, and showing the entry again puts the stored value
    // back in the box. A text no configuration file can hold is told to the person, with the
    // store's reason, as nothing else would show why the edit was lost.
    if (!entry.SetContent(text))
        showUnsavable(text);
    if (showAgain && entry.isSameEntry(m_shownEntry))
        showEntry(entry);
}

void ConfigViewerForm::onKeptChangeRefused(const QString& message)
{
    MessageBox::show(message);
    // The entry shown may hold the refused value in the box: it shows what the store holds.
    trap("KeptChangeRefused", [this] {
        if (m_shownEntry && !m_contentBox->document()->isModified())
            showEntry(m_shownEntry);
    });
}

void ConfigViewerForm::showUnsavable(const QString& text)
{
    if (const QString refusal = SavableText::refusal(text); !refusal.isEmpty())
        MessageBox::show(refusal);
}

void ConfigViewerForm::onTypePicked(int index)
{
    trap("cboContentType_Click", [this, index] {
        const ConfigEntryRef entry = m_shownEntry;
        if (!entry)
            throw noCurrentEntry();
        commitContent(false);
        entry.SetContentType(m_typeBox->itemText(index));
        showEntry(entry);
    });
}

// ---- commands

void ConfigViewerForm::onSave()
{
    trap("cmdSave_Click", [this] {
        commitContent(true);
        m_cfg.SaveToFile();
    });
}

void ConfigViewerForm::onAddEntry()
{
    trap("mnuAddEntry_Click", [this] { currentEntry().NewEntry(true); });
}

void ConfigViewerForm::onDeleteEntry()
{
    // The leaving events remove the nodes; the tree then makes another node current, which is shown.
    trap("mnuDeleteEntry_Click", [this] { currentEntry().Remove(); });
}

void ConfigViewerForm::onCopyCodeInsert()
{
    trap("mnuCopyCodeInsert_Click", [this] {
        const ConfigSection section = m_skeleton.section();
        const QString prefix = section.read(s_codeInsertPrefix);
        const QString suffix = section.read(s_codeInsertSuffix);
        const QString reference = currentEntry().Reference().mid(5);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(prefix + reference + suffix);
    });
}

std::optional<QString> ConfigViewerForm::onLabelEdited(const QString& path, const QString& newText)
{
    std::optional<QString> label;
    trap("tvwConfig_AfterLabelEdit", [&] {
        const QString oldText = path.section(QLatin1Char('\\'), -1);
        if (newText == oldText)
            return;
        // A name with a separator or no name at all could never be reached by a reference again.
        if (newText.isEmpty() || newText.contains(QLatin1Char('.')) || newText.contains(QLatin1Char('\\'))) {
            MessageBox::show(QStringLiteral("An entry name must not be empty nor contain \".\" or \"\\\"."));
            return;
        }
        const ConfigEntryRef entry = m_cfg.Entry(QString(path).replace(QLatin1Char('\\'), QLatin1Char('.')));
        if (!entry)
            throw noCurrentEntry();
        if (entry.SetName(newText, true))
            label = entry.Name();
        else
            showUnsavable(newText);
    });
    return label;
}

FileDialogOptions ConfigViewerForm::subtreeDialogOptions(const ConfigSetting<QString>& title) const
{
    // Both dialogs: the configured title, the configuration files' extension as the one pattern,
    // ".xml" added to a bare name, and a question before an existing file is replaced.
    FileDialogOptions options;
    options.title = m_skeleton.section().read(title);
    options.filter = QStringLiteral("*.") + ConfigSection(m_skeleton.trap(), s_stringConstants).read(s_configFileExtension);
    options.defaultSuffix = QStringLiteral("xml");
    options.confirmOverwrite = true;
    return options;
}

void ConfigViewerForm::onOpenSubtree()
{
    trap("mnuOpenSubtree_Click", [this] {
        const QString fileName
            = FileDialogs::openFile(subtreeDialogOptions(s_attachDialogueTitle), this);
        if (fileName.isEmpty())
            return;
        const ConfigEntryRef loaded = ConfigEntryRef::create();
        if (!loaded.LoadFromFile(fileName)) {
            MessageBox::show(QStringLiteral("Unable to load file"));
            return;
        }
        // A refused attach (a value entry, or the name is taken) is silent: the store logs it.
        currentEntry().Attach(loaded);
    });
}

void ConfigViewerForm::onSaveSubtree()
{
    trap("mnuSaveSubtree_Click", [this] {
        const QString fileName
            = FileDialogs::saveFile(subtreeDialogOptions(s_saveDialogueTitle), this);
        if (fileName.isEmpty())
            return;
        if (!currentEntry().SaveToFile(fileName))
            MessageBox::show(QStringLiteral("Failed to save file"));
    });
}

} // namespace qv
