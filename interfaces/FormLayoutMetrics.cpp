/*
 * Reads the layout metrics through one constant setting per entry, built during static
 * initialization and handed to the caller's ConfigSection. Each setting passes the entry's content
 * through toInteger, and read turns the resulting 16-bit number into a LayoutMetric.
 */
#include "interfaces/FormLayoutMetrics.h"

#include "interfaces/ConfigSection.h"

namespace qv {

namespace {

    // Leaves the missing argument at its default, MissingKey::Fails, so an absent metric ends read
    // with an error instead of yielding a zero width.
    ConfigSetting<qint16> metric(const char* name) { return FormLayoutMetrics::setting(name); }

    const ConfigSetting<qint16> s_textOffset = metric("TextOffset");
    const ConfigSetting<qint16> s_border = metric("Border");
    const ConfigSetting<qint16> s_rowHeight = metric("RowHeight");
    const ConfigSetting<qint16> s_buttonWidth = metric("ButtonWidth");
    const ConfigSetting<qint16> s_formBLRBorder = metric("FormBLRBorder");
    const ConfigSetting<qint16> s_formTopBorder = metric("FormTopBorder");
    const ConfigSetting<qint16> s_labelColumnWidth = metric("LabelColumnWidth");
    const ConfigSetting<qint16> s_dataColumnWidth = metric("DataColumnWidth");
    const ConfigSetting<qint16> s_charWidth = metric("CharWidth");

} // namespace

ConfigSetting<qint16> FormLayoutMetrics::setting(const char* name, MissingKey missing)
{
    return ConfigSetting<qint16>(name, "", QVariant(), missing, &SettingVariant::toInteger);
}

FormLayoutMetrics FormLayoutMetrics::read(const ConfigSection& layoutSection)
{
    const auto read = [&](const ConfigSetting<qint16>& setting) { return LayoutMetric(layoutSection.read(setting)); };
    // Filled locally: when one entry throws, the later ones are not read and the caller gets no
    // half-filled struct.
    FormLayoutMetrics metrics;
    metrics.textOffset = read(s_textOffset);
    metrics.border = read(s_border);
    metrics.rowHeight = read(s_rowHeight);
    metrics.buttonWidth = read(s_buttonWidth);
    metrics.formBLRBorder = read(s_formBLRBorder);
    metrics.formTopBorder = read(s_formTopBorder);
    metrics.labelColumnWidth = read(s_labelColumnWidth);
    metrics.dataColumnWidth = read(s_dataColumnWidth);
    metrics.charWidth = read(s_charWidth);
    return metrics;
}

} // namespace qv
