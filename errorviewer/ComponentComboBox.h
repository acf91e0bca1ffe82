#pragma once

#include <QComboBox>

namespace qv {

// A combo box that says when its list is about to open, so that the list can be filled afresh.
class ComponentComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

Q_SIGNALS:
    void popupAboutToShow();
};

} // namespace qv
