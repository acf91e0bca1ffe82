#include "configviewer/ConfigViewerForm.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigClient.h"
#include "configviewer/ConfigViewerLog.h"
#include "platform/runtime/DatePattern.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/MessageBox.h"
#include "interfaces/ProgramStart.h"
#include "configviewer/NodeLabelDelegate.h"
#include "platform/runtime/VariantConversion.h"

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

namespace qv {

namespace {

    const QString s_section = QStringLiteral("Componants.ConfigViewer");
    const QString s_layout = QStringLiteral("CommonFormat.FormLayout.");

    // The window's design: client area and the texts the start-up replaces.
    constexpr int s_designWidth = 8820;
    constexpr int s_designHeight = 4995;
    // The layout's formulas count the window's outer size, frame included, as the system's
    // windows had it (two 60-twip borders, a 345-twip caption); the client area is all we have,
    // so the same frame is added to it.
    constexpr int s_frameWidth = 120;
    constexpr int s_frameHeight = 465;

    constexpr qint32 s_invalidPropertyValue = 380;

    const QStringList& contentTypes()
    {
        static const QStringList s_types { QStringLiteral("Boolean"), QStringLiteral("Byte"),
            QStringLiteral("Currency"), QStringLiteral("Date"), QStringLiteral("Decimal"), QStringLiteral("Double"),
            QStringLiteral("Empty"), QStringLiteral("Integer"), QStringLiteral("Long"), QStringLiteral("Single"),
            QStringLiteral("String") };
        return s_types;
    }

    // Sums and products of layout metrics are 16-bit whole numbers: a result past the range is an
    // overflow failure.
    qint16 metricArithmetic(int value)
    {
        if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
            throw AutomationError::overflow();
        return qint16(value);
    }

    AutomationError noCurrentEntry()
    {
        return AutomationError::objectNotSet();
    }

} // namespace

ConfigViewerForm::ConfigViewerForm(QWidget* parent)
    : QWidget(parent)
    , m_bootFolder(AppFolders::programFolder())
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

    // The window's design: its size, and its controls placed by the usual metrics.
    const double pixelsPerTwip = logicalDpiX() / 1440.0;
    resize(qRound(s_designWidth * pixelsPerTwip), qRound(s_designHeight * pixelsPerTwip));
    placeControls(s_designMetrics);
}

ConfigViewerForm::~ConfigViewerForm()
{
    unload();
}

// ---- start-up and unload

bool ConfigViewerForm::load()
{
    if (m_loaded)
        return true;
    m_loaded = true;
    if (!ProgramStart::attachOrShowFailure(component)) {
        unload();
        return false;
    }
    trap("Form_Load", [this] { startUp(); });
    return true;
}

void ConfigViewerForm::startUp()
{
    m_cfg = ConfigClient::root();
    m_events = EventConnection(
        m_cfg.handle(), [this](const QString& event, QVariantList& args) { onConfigEvent(event, args); });

    switch (ConfigClient::seedSection(component, bootFileName, m_bootFolder)) {
    case ConfigClient::SeedResult::NotOpened:
        ErrorLogClient::log(
            component, module, QStringLiteral("Form_Load"), QStringLiteral("Unable to Open Boot Config"));
        return;
    case ConfigClient::SeedResult::NotAttached:
        ErrorLogClient::log(
            component, module, QStringLiteral("Form_Load"), QStringLiteral("Unable to attach Boot Config"));
        return;
    case ConfigClient::SeedResult::Present:
    case ConfigClient::SeedResult::Seeded:
        break;
    }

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
    setWindowTitle(sectionText(QStringLiteral(".Strings.MainFormTitle")));
    const QString menu = QStringLiteral(".Strings.TreeViewRightMenu.");
    m_addEntryAction->setText(sectionText(menu + QStringLiteral("AddEntry")));
    m_copyCodeInsertAction->setText(sectionText(menu + QStringLiteral("CopyCodeInsert")));
    m_deleteEntryAction->setText(sectionText(menu + QStringLiteral("DeleteEntry")));
    m_openSubtreeAction->setText(sectionText(menu + QStringLiteral("OpenSubtree")));
    m_saveSubtreeAction->setText(sectionText(menu + QStringLiteral("SaveSubtree")));
}

QString ConfigViewerForm::sectionText(const QString& key) const
{
    return m_cfg.GetContent(s_section + key).toString();
}

void ConfigViewerForm::unload()
{
    if (m_unloaded || !m_loaded)
        return;
    m_unloaded = true;
    try {
        m_events.disconnect();
    } catch (const std::exception& failure) {
        qCInfo(lcConfigViewer) << "disconnecting from the tree:" << failure.what();
    }
    m_shownEntry = ConfigEntryRef();
    m_cfg = ConfigEntryRef();
    ConfigClient::detach();
    ErrorLogClient::noteStop(component);
    ErrorLogClient::detach();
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
    trap("LayoutForm", [this] {
        const auto metric = [this](const QString& name) {
            const Converted<QVariant> value
                = VariantConversion::convert(m_cfg.GetContent(s_layout + name), VariantKind::Integer);
            if (!value)
                throw AutomationError(value.errorNumber(), value.errorText());
            return value.value.value<qint16>();
        };
        placeControls(LayoutMetrics { metric(QStringLiteral("Border")), metric(QStringLiteral("ValuePanelWidth")),
            metric(QStringLiteral("LabelColumnWidth")), metric(QStringLiteral("TextOffset")),
            metric(QStringLiteral("RowHeight")), metric(QStringLiteral("ButtonWidth")) });
    });
}

void ConfigViewerForm::placeControls(const LayoutMetrics& metrics)
{
    // The tree fills the left; the value panel, ValuePanelWidth wide, stands at its right with two
    // rows of caption and box and the Save button under the content box. A placement that cannot
    // be made ends the layout there, and the later controls stay where they were.
    const double pixelsPerTwip = logicalDpiX() / 1440.0;
    const auto toPixels = [pixelsPerTwip](int twips) { return qRound(twips * pixelsPerTwip); };
    const auto toTwips = [pixelsPerTwip](int pixels) { return qRound(pixels / pixelsPerTwip); };
    const auto place = [&](QWidget* control, int left, int top, int width, int height) {
        if (width < 0 || height < 0)
            throw AutomationError(s_invalidPropertyValue, QStringLiteral("Invalid property value"));
        control->setGeometry(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
    };
    const qint16 border = metrics.border;
    const qint16 panelWidth = metrics.valuePanelWidth;
    const qint16 labelWidth = metrics.labelColumnWidth;
    const qint16 rowHeight = metrics.rowHeight;
    const int width = toTwips(this->width()) + s_frameWidth;
    const int height = toTwips(this->height()) + s_frameHeight;

    const int treeLeft = border;
    const int treeTop = border;
    const int treeWidth = width - metricArithmetic(4 * border) - panelWidth;
    const int treeHeight = height - metricArithmetic(1030 - metricArithmetic(2 * border));
    place(m_tree, treeLeft, treeTop, treeWidth, treeHeight);

    const int panelLeft = treeLeft + treeWidth + border;
    place(m_typeLabel, panelLeft, treeTop + metrics.textOffset, labelWidth, rowHeight);
    const int typeBoxHeight = toTwips(m_typeBox->sizeHint().height());
    place(m_typeBox, panelLeft + metricArithmetic(labelWidth + border), treeTop,
        metricArithmetic(panelWidth - metricArithmetic(labelWidth + border)), typeBoxHeight);

    const int secondRow = treeTop + typeBoxHeight + border;
    place(m_contentLabel, panelLeft, secondRow + metrics.textOffset, labelWidth, rowHeight);
    const int contentTop = secondRow + metricArithmetic(rowHeight + border);
    const int contentHeight = treeHeight - metricArithmetic(3 * metricArithmetic(rowHeight + border));
    place(m_contentBox, panelLeft, contentTop, panelWidth, contentHeight);
    place(m_saveButton, panelLeft + panelWidth - metrics.buttonWidth, contentTop + contentHeight + border,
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
    const ConfigEntryRef entry = ConfigEntryRef::fromVariant(args.value(0));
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
    // The items are plain data of the tree widget; no signal of theirs is on the stack here.
    ++m_nodeRemovals;
    delete node;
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
            = m_cfg.GetContent(QStringLiteral("CommonFormat.StringConstants.ExternalDateTimeFormat")).toString();
        const Converted<QVariant> date = VariantConversion::convert(entry.GetContent(), VariantKind::Date);
        if (!date)
            throw AutomationError(date.errorNumber(), date.errorText());
        return DatePattern::format(date.value.value<AutomationDate>(), pattern);
    }
    if (s_numbers.contains(contentType)) {
        const Converted<QString> number = VariantConversion::toText(entry.GetContent());
        if (!number)
            throw AutomationError(number.errorNumber(), number.errorText());
        return number.value;
    }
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
    // A refused text is no matter of the viewer's: the store logs it, and showing the entry
    // again puts the stored value back in the box.
    entry.SetContent(text);
    if (showAgain && entry.isSameEntry(m_shownEntry))
        showEntry(entry);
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
        const QString prefix = sectionText(QStringLiteral(".Strings.CodeInsertPrefix"));
        const QString suffix = sectionText(QStringLiteral(".Strings.CodeInsertSuffix"));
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
    });
    return label;
}

FileDialogOptions ConfigViewerForm::subtreeDialogOptions(const QString& titleKey) const
{
    // Both dialogs: the configured title, the configuration files' extension as the one pattern,
    // ".xml" added to a bare name, and a question before an existing file is replaced.
    FileDialogOptions options;
    options.title = sectionText(titleKey);
    options.filter = QStringLiteral("*.")
        + m_cfg.GetContent(QStringLiteral("CommonFormat.StringConstants.ConfigFileExtension")).toString();
    options.defaultSuffix = QStringLiteral("xml");
    options.confirmOverwrite = true;
    return options;
}

void ConfigViewerForm::onOpenSubtree()
{
    trap("mnuOpenSubtree_Click", [this] {
        const QString fileName
            = FileDialogs::openFile(subtreeDialogOptions(QStringLiteral(".Strings.AttachDialogueTitle")), this);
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
            = FileDialogs::saveFile(subtreeDialogOptions(QStringLiteral(".Strings.SaveDialogueTitle")), this);
        if (fileName.isEmpty())
            return;
        if (!currentEntry().SaveToFile(fileName))
            MessageBox::show(QStringLiteral("Failed to save file"));
    });
}

} // namespace qv
