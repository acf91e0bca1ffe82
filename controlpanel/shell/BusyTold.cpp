/*
 * Turns a busy failure into a message for the person: textFor picks out the busy failures and
 * words them, and tell shows the words over the parent window.
 */
#include "controlpanel/shell/BusyTold.h"

#include "controlpanel/shell/BusyAnswer.h"
#include "platform/desktop/MessageBox.h"

#include <QAbstractButton>
#include <QRegularExpression>

namespace qv {

std::optional<QString> BusyTold::textFor(const QString& action, const std::exception& failure)
{
    if (!BusyAnswer::is(failure))
        return std::nullopt;
    return BusyAnswer::actionText(action, failure);
}

QString BusyTold::captionOf(const QAbstractButton& button)
{
    // "&&" is a shown ampersand; a lone "&" marks the shortcut's letter.
    static const QRegularExpression mark(QStringLiteral("&(.)"));
    // Each match takes the "&" together with the character after it, so "Save && &Close" becomes
    // "Save & Close".
    return QString(button.text()).replace(mark, QStringLiteral("\\1"));
}

void BusyTold::tell(const QString& text, QWidget* parent)
{
    MessageBox::show(text, MessageBox::Buttons::Ok, {}, MessageBox::Icon::Exclamation, {}, parent);
}

} // namespace qv
