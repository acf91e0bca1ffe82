#include "controlpanel/shell/PanelTrayIcon.h"

#include <QAction>
#include <QDir>

namespace qv {

PanelTrayIcon::PanelTrayIcon(const QString& iconFolder, const QIcon& fallback, QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_state(QStringLiteral("Stopped"))
{
    m_menu->setObjectName(QStringLiteral("mPopupSys"));
    addItem("mPopAbout", QStringLiteral("&About"), &PanelTrayIcon::aboutChosen);
    m_menu->addSeparator();
    addItem("mPopStart", QStringLiteral("&Start"), &PanelTrayIcon::startStopChosen);
    addItem("mPopStop", QStringLiteral("&Stop"), &PanelTrayIcon::startStopChosen);
    m_menu->addSeparator();
    addItem("mPopView", QStringLiteral("&View"), &PanelTrayIcon::viewChosen);
    addItem("mPopHide", QStringLiteral("&Hide"), &PanelTrayIcon::hideChosen);
    m_menu->addSeparator();
    addItem("mPopExit", QStringLiteral("&Exit"), &PanelTrayIcon::exitChosen);

    // Each state's image; if any file gives none, every state shows the window's icon.
    const QDir folder(iconFolder);
    const QList<std::pair<QString, QString>> images { { QStringLiteral("Stopped"), QStringLiteral("Stopped.ico") },
        { QStringLiteral("Running"), QStringLiteral("Running.ico") },
        { QStringLiteral("Processing"), QStringLiteral("ProcessingA.ico") } };
    QList<QIcon> loaded;
    for (const auto& [state, file] : images) {
        const QIcon icon(folder.filePath(file));
        loaded.append(icon.availableSizes().isEmpty() ? QIcon() : icon);
    }
    const bool allLoaded = std::none_of(loaded.cbegin(), loaded.cend(), [](const QIcon& i) { return i.isNull(); });
    for (qsizetype i = 0; i < images.size(); ++i)
        m_icon.setStateImage(images.at(i).first, allLoaded ? loaded.at(i) : fallback);
    m_icon.setMenu(m_menu.get());
    m_icon.showState(m_state);
    connect(&m_icon, &TrayIcon::activated, this, [this](TrayIcon::Activation how) {
        if (how == TrayIcon::Activation::Click || how == TrayIcon::Activation::DoubleClick)
            Q_EMIT viewChosen();
    });
    m_icon.show();
}

PanelTrayIcon::~PanelTrayIcon()
{
    m_icon.hide();
}

QAction* PanelTrayIcon::addItem(const char* name, const QString& caption, void (PanelTrayIcon::*chosen)())
{
    QAction* item = m_menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, chosen);
    return item;
}

QAction* PanelTrayIcon::action(const QString& name) const
{
    return m_menu->findChild<QAction*>(name);
}

void PanelTrayIcon::setState(const QString& state)
{
    m_state = state;
    m_icon.showState(state);
}

void PanelTrayIcon::setToolTip(const QString& tip)
{
    m_icon.setToolTip(tip);
}

void PanelTrayIcon::offerView(bool view)
{
    action(QStringLiteral("mPopView"))->setEnabled(view);
    action(QStringLiteral("mPopHide"))->setEnabled(!view);
}

void PanelTrayIcon::offerStart(bool start)
{
    action(QStringLiteral("mPopStart"))->setEnabled(start);
    action(QStringLiteral("mPopStop"))->setEnabled(!start);
}

} // namespace qv
