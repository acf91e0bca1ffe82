#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

namespace qv::test {

// Whether a combo box shows each of its items whole: the room its edit field leaves for text (an
// editable box's line edit less its two-pixel margins and its cursor, a list's label less a pixel
// each side) against the item's width by the font's metrics.
inline ::testing::AssertionResult showsItemsWhole(const QComboBox& box)
{
    int room = 0;
    if (box.isEditable()) {
        room = box.lineEdit()->width() - 2 * 2 - 1;
    } else {
        QStyleOptionComboBox option;
        option.initFrom(&box);
        option.frame = box.hasFrame();
        option.subControls = QStyle::SC_All;
        room = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width() - 2;
    }
    const QFontMetrics metrics = box.fontMetrics();
    for (int index = 0; index < box.count(); ++index) {
        const int width = metrics.horizontalAdvance(box.itemText(index));
        if (width > room)
            return ::testing::AssertionFailure() << box.objectName().toStdString() << ": \""
                                                 << box.itemText(index).toStdString() << "\" needs " << width
                                                 << " pixels, the box leaves " << room;
    }
    return ::testing::AssertionSuccess();
}

} // namespace qv::test
