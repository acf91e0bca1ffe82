#include "platform/desktop/FocusLossHook.h"

#include <QApplication>
#include <QWidget>

namespace qv {

FocusLossHook::FocusLossHook(QWidget* field)
    : QObject(field)
    , m_field(field)
    , m_holdsFocus(field && isInField(QApplication::focusWidget()))
{
    connect(qApp, &QApplication::focusChanged, this, &FocusLossHook::onFocusChanged);
}

QWidget* FocusLossHook::field() const
{
    return m_field;
}

bool FocusLossHook::holdsFocus() const
{
    return m_holdsFocus;
}

bool FocusLossHook::isInField(const QWidget* widget) const
{
    return widget && m_field && (widget == m_field || m_field->isAncestorOf(widget));
}

void FocusLossHook::onFocusChanged(QWidget*, QWidget* now)
{
    if (!m_field || !now)
        return;
    if (isInField(now)) {
        m_holdsFocus = true;
        return;
    }
    // A pop-up or another window took the focus for a while; the form keeps the field as its
    // focus widget, and the field's focus is not lost.
    if (!m_holdsFocus || now->window() != m_field->window() || QApplication::activePopupWidget())
        return;
    m_holdsFocus = false;
    Q_EMIT focusLost();
}

} // namespace qv
