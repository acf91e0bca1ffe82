/*
 * Reads a page's texts from one configuration section and puts them on its controls, choosing the
 * setter by the control's type.
 */
#include "controlpanel/agenttabs/PageTexts.h"

#include "platform/automation/AutomationError.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace qv {

// Throws if the section is missing, so a constructed object has one to read from.
PageTexts::PageTexts(const ConfigEntryRef& root, const QString& section)
    : m_section(root.Entry(section, false))
{
    if (m_section.isNull())
        throw AutomationError::objectNotSet();
}

QString PageTexts::text(const QString& key) const
{
    const QVariant content = m_section.GetContent(key);
    // A list would turn into an empty string and pass for a missing text, so it is refused first.
    if (content.typeId() == QMetaType::QVariantList)
        throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
    return content.toString();
}

// A control of another type stays unchanged, though its key is still read and may throw.
void PageTexts::setCaption(QWidget* control, const QString& key) const
{
    const QString value = text(key);
    if (auto* frame = qobject_cast<QGroupBox*>(control))
        frame->setTitle(value);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
    else if (auto* box = qobject_cast<QLineEdit*>(control))
        box->setText(value);
    else if (auto* list = qobject_cast<QComboBox*>(control))
        list->setEditText(value);
}

void PageTexts::setTip(QWidget* control, const QString& key) const
{
    control->setToolTip(text(key + QStringLiteral("-Tip")));
}

} // namespace qv
