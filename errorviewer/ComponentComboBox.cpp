/*
 * Emits popupAboutToShow before the list opens, so directly connected slots can refill it first.
 */
#include "errorviewer/ComponentComboBox.h"

namespace qv {

void ComponentComboBox::showPopup()
{
    Q_EMIT popupAboutToShow();
    QComboBox::showPopup();
}

} // namespace qv
