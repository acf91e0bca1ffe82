/*
 * Shows an item in a read-only widget window and ties that window's life to the inspector. show()
 * fills the window with the item's values of that moment and watches it through an event filter.
 * Closing by hand and closing by code both arrive at close(), which does its work once, emits
 * closing() and has the owning Inspectors forget it. Without a QApplication there is no window,
 * yet close() works the same.
 */
#include "platform/outlook/Inspector.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Inspectors.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/WindowRelease.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QTextBrowser>

namespace qv::outlook {

Inspector::Inspector(const std::shared_ptr<Item>& item, const std::weak_ptr<Inspectors>& owner)
    : m_item(item)
    , m_owner(owner)
{
}

Inspector::~Inspector()
{
    windowrelease::dropWindow(m_window, this);
}

void Inspector::show()
{
    if (m_window || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("inspectorWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(m_item->subject());
    auto* form = new QFormLayout(window);
    form->addRow(QStringLiteral("Subject:"), new QLabel(m_item->subject(), window));
    if (m_item->hasProperty(QStringLiteral("To")))
        form->addRow(QStringLiteral("To:"), new QLabel(m_item->property(QStringLiteral("To")).toString(), window));
    QStringList files;
    const auto attachments = m_item->attachments();
    for (int i = 1; i <= attachments->count(); ++i)
        files << attachments->fileName(i);
    if (!files.isEmpty())
        form->addRow(QStringLiteral("Attachments:"), new QLabel(files.join(QStringLiteral("; ")), window));
    auto* text = new QTextBrowser(window);
    text->setObjectName(QStringLiteral("inspectorBodyTextBrowser"));
    text->setPlainText(m_item->body());
    form->addRow(text);
    window->installEventFilter(this);
    m_window = window;
    window->resize(480, 360);
    window->show();
}

bool Inspector::eventFilter(QObject* watched, QEvent* event)
{
    // Once m_closed is set, a Close event passes through without starting a second close().
    if (watched == m_window && event->type() == QEvent::Close && !m_closed) {
        // The window deletes itself once closed; drop our pointer first.
        m_window = nullptr;
        close(Discard);
    }
    return QObject::eventFilter(watched, event);
}

void Inspector::close(int saveMode)
{
    if (m_closed)
        return;
    if (saveMode != Save && saveMode != Discard && saveMode != PromptForSave)
        throw Error(QStringLiteral("Unknown save mode %1").arg(saveMode));
    // A save that throws leaves m_closed false, so the inspector stays open and close() can be
    // called again.
    if (saveMode != Discard && m_item->isDirty())
        m_item->save();
    m_closed = true;
    Q_EMIT closing();
    windowrelease::dropWindow(m_window, this);
    // The owner is held weakly, so when the Inspectors object is already gone this step is
    // skipped.
    if (auto owner = m_owner.lock())
        owner->forget(this);
}

} // namespace qv::outlook
