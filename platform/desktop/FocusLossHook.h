#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace qv {

// Tells when a field loses the focus within its form: the focus moved from the field (or a
// widget inside it, such as a combo box's editor) to another widget of the same window. Focus
// that goes to a pop-up (a menu, a list that drops down), to a tool tip, to another top-level
// window (a message box, another program) or nowhere is not a loss: the field still holds the
// form's focus. When the focus comes back from there to another widget of the form, that is the
// loss. focusLost() is emitted before the widget that takes the focus handles its click.
class FocusLossHook : public QObject
{
    Q_OBJECT
public:
    // Watches the field; the hook is a child of the field.
    explicit FocusLossHook(QWidget* field);

    QWidget* field() const;
    // True while the field holds its form's focus.
    bool holdsFocus() const;

Q_SIGNALS:
    void focusLost();

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    bool isInField(const QWidget* widget) const;

    QPointer<QWidget> m_field;
    bool m_holdsFocus = false;
};

} // namespace qv
