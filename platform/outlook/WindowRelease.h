#pragma once

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

// Shared by explorers and inspectors, whose windows close them and whose collections own them.
namespace qv::outlook::windowrelease {

// Hides the window and deletes it from the event loop; the owner stops filtering its events.
inline void dropWindow(QPointer<QWidget>& window, QObject* filter)
{
    if (!window)
        return;
    window->removeEventFilter(filter);
    window->hide();
    window->deleteLater();
    window = nullptr;
}

// Takes an object out of its collection. Its window's close handler may be on the stack, so the
// collection's reference is released from the event loop rather than here.
template <typename T> void forget(QList<std::shared_ptr<T>>& list, const T* object)
{
    const auto found
        = std::find_if(list.begin(), list.end(), [object](const std::shared_ptr<T>& e) { return e.get() == object; });
    if (found == list.end())
        return;
    std::shared_ptr<T> keep = *found;
    list.erase(found);
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [keep] {});
}

} // namespace qv::outlook::windowrelease
