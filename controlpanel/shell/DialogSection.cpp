/*
 * Reads a dialog's settings from one configuration section, looked up once at construction. The
 * text, number and double readers all go through content, so its null check guards each of them.
 * The two static helpers do not use that section.
 */
#include "controlpanel/shell/DialogSection.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/VariantConversion.h"

#include <QWidget>

namespace qv {

DialogSection::DialogSection(const QString& formName)
    : m_section(ConfigClient::requiredRoot().Entry(prefix + formName, false))
{
}

QVariant DialogSection::content(const QString& name) const
{
    if (m_section.isNull())
        throw AutomationError::objectNotSet();
    return m_section.GetContent(name);
}

QString DialogSection::text(const QString& name) const
{
    return content(name).toString();
}

int DialogSection::number(const QString& name) const
{
    return int(VariantConversion::leadingNumber(text(name)));
}

int DialogSection::applyCaptionAndWidth(QWidget* window, const TwipsLayout& layout) const
{
    window->setWindowTitle(text(QStringLiteral("Caption")));
    // The present outer height is passed back in, so that only the width is changed.
    layout.resizeOuter(window, number(QStringLiteral("Width")), layout.outerHeight());
    return layout.outerWidth();
}

double DialogSection::toDouble(const QString& name) const
{
    return SettingVariant::toDouble(content(name));
}

FormLayoutMetrics DialogSection::readMetrics(const ErrorTrap& trap)
{
    return FormLayoutMetrics::read(ConfigSection(trap, FormLayoutMetrics::section));
}

WindowFrame DialogSection::frame(const FormLayoutMetrics& metrics)
{
    // The border counts twice across and once in the height, below the top border: a border of 60
    // and a top of 400 give 120 and 460.
    return WindowFrame { 2 * metrics.formBLRBorder, metrics.formTopBorder + metrics.formBLRBorder };
}

} // namespace qv
