#pragma once

#include "interfaces/ConfigEntryRef.h"

#include <QString>

class QWidget;

namespace qv {

// The texts section of a page of the main window ("Componants.StowletControl.Strings.ControlPanel."
// and the page's key), looked up once without creating: a key equal to a control's name holds its
// caption or initial text, the name and "-Tip" its tool tip. A missing key reads as the empty
// text; a missing section (AutomationError 91) or a key that is a list and no text (13) fails,
// which ends the page's layout under its trap.
class PageTexts
{
public:
    PageTexts(const ConfigEntryRef& root, const QString& section);

    const ConfigEntryRef& section() const { return m_section; }
    QString text(const QString& key) const;
    // Sets a frame's title, a label's, button's or check box's caption, a text box's or combo
    // box's text from the key.
    void setCaption(QWidget* control, const QString& key) const;
    void setTip(QWidget* control, const QString& key) const;

private:
    ConfigEntryRef m_section;
};

} // namespace qv
