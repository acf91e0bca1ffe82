/*
 * Steps a number inside free text: the line edit's text is the only value held, and leadingNumber
 * parses it anew for each step and each time the arrows' states are asked for. Range and step
 * bound what the arrows write, not what is typed or given to setText.
 */
#include "platform/desktop/UpDownTextBox.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace qv {

UpDownTextBox::UpDownTextBox(QWidget* parent)
    : QAbstractSpinBox(parent)
{
    setAccelerated(false);
    setCorrectionMode(CorrectToPreviousValue);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &UpDownTextBox::textChanged);
}

QString UpDownTextBox::text() const
{
    return lineEdit()->text();
}

void UpDownTextBox::setText(const QString& text)
{
    lineEdit()->setText(text);
}

// A maximum below the minimum is raised to it, so (5, 2) becomes 5 to 5: std::clamp in stepBy
// needs ordered bounds. The text is left as it is, even outside the new range.
void UpDownTextBox::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
}

int UpDownTextBox::minimum() const
{
    return m_minimum;
}

int UpDownTextBox::maximum() const
{
    return m_maximum;
}

void UpDownTextBox::setStep(int step)
{
    m_step = step;
}

int UpDownTextBox::step() const
{
    return m_step;
}

std::optional<qint64> UpDownTextBox::leadingNumber() const
{
    // Fifteen digits at most always fit a qint64, so the conversion cannot overflow; of a longer
    // number the first fifteen are taken.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d{1,15})"));
    const QRegularExpressionMatch match = number.match(text());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

void UpDownTextBox::stepBy(int steps)
{
    const std::optional<qint64> current = leadingNumber();
    // The result replaces the whole text: "12 items" with a step of 5 becomes "17" on one step up.
    // The product is taken in 64 bits, so it cannot overflow before the clamp.
    const qint64 stepped = current ? *current + qint64(steps) * m_step : m_minimum;
    setText(QString::number(std::clamp<qint64>(stepped, m_minimum, m_maximum)));
    lineEdit()->selectAll();
}

QValidator::State UpDownTextBox::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled UpDownTextBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const std::optional<qint64> current = leadingNumber();
    if (!current)
        return StepUpEnabled | StepDownEnabled;
    // A number outside the range keeps only the arrow that leads back: 40000 with a maximum of
    // 32767 can only go down, and the clamp then brings it to 32767.
    StepEnabled enabled = StepNone;
    if (*current < m_maximum)
        enabled |= StepUpEnabled;
    if (*current > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

} // namespace qv
