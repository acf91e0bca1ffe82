#pragma once

#include "interfaces/ConfigSetting.h"
#include "platform/desktop/LayoutMetric.h"

#include <QVariant>

namespace qv {

class ConfigSection;

// The nine layout metrics of the system's windows, in twips, as 16-bit values: the entries of the
// same names under "CommonFormat.FormLayout". Border is the gap between controls and around
// panels, RowHeight the height of a row, a text box or a button, ButtonWidth a button's width,
// FormBLRBorder the window frame at left, right and bottom, FormTopBorder the title bar with the
// top frame, LabelColumnWidth a label column's width; TextOffset, DataColumnWidth and CharWidth
// serve the tabs' own layouts.
struct FormLayoutMetrics
{
    static inline const QString section = QStringLiteral("CommonFormat.FormLayout");

    LayoutMetric textOffset;
    LayoutMetric border;
    LayoutMetric rowHeight;
    LayoutMetric buttonWidth;
    LayoutMetric formBLRBorder;
    LayoutMetric formTopBorder;
    LayoutMetric labelColumnWidth;
    LayoutMetric dataColumnWidth;
    LayoutMetric charWidth;

    // Reads the nine, in the order above, from the entries of the layout section (a ConfigSection
    // of `section` under the caller's trap), never creating one. A missing entry fails
    // (AutomationError 91), a content that is no 16-bit number too (13, 6): the caller's trap logs
    // it and none of the metrics is used.
    static FormLayoutMetrics read(const ConfigSection& layoutSection);

    // The setting of one metric entry of a layout section, never created, its content read as a
    // 16-bit number by the shared converter (SettingVariant::toInteger: Empty reads 0,
    // AutomationError 13 or 6 for a content that is no 16-bit number).
    static ConfigSetting<qint16> setting(const char* name, MissingKey missing = MissingKey::Fails);
};

} // namespace qv
