#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "interfaces/FormLayoutMetrics.h"
#include "platform/desktop/TwipsLayout.h"

#include <QString>
#include <QVariant>

namespace qv {

class ErrorTrap;

// The texts section of one of the panel's small dialogs ("Componants.StowletControl.Strings."
// and the form's name), taken without creating, and what the dialogs' load sequence shares: the
// layout metrics and the window frame they describe. A missing entry reads as Empty (an empty
// text, a width of 0); a missing section fails every read with AutomationError 91, which ends the
// dialog's step and leaves its design texts.
class DialogSection
{
public:
    static inline const QString prefix = QStringLiteral("Componants.StowletControl.Strings.");

    // The section of the form's name.
    explicit DialogSection(const QString& formName);

    bool exists() const { return !m_section.isNull(); }
    QVariant content(const QString& name) const;
    QString text(const QString& name) const;
    // The decimal number at the start of the entry's text; 0 when it starts with none.
    int number(const QString& name) const;
    // Sets the window's caption from "Caption" and its outer width from "Width"; answers the
    // outer width as it then stands.
    int applyCaptionAndWidth(QWidget* window, const TwipsLayout& layout) const;
    // The entry's content as a Double (regional text included); AutomationError 13 when it is none.
    double toDouble(const QString& name) const;

    // The shared layout metrics, read without creating; a missing one throws under the caller's
    // trap.
    static FormLayoutMetrics readMetrics(const ErrorTrap& trap);
    // The frame around a dialog's client area that the metrics count: FormBLRBorder at the left,
    // right and bottom, FormTopBorder at the top.
    static WindowFrame frame(const FormLayoutMetrics& metrics);

private:
    ConfigEntryRef m_section;
};

} // namespace qv
