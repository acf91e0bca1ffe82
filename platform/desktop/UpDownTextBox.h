#pragma once

#include <QAbstractSpinBox>
#include <optional>

namespace qv {

// A text box with up and down arrows beside it. It takes any text, as a plain text box does; the
// arrows (and the Up and Down keys) step the whole number at the start of the text within the
// range, and put the range's lowest value into a text with no number.
class UpDownTextBox : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit UpDownTextBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    void setRange(int minimum, int maximum);
    int minimum() const;
    int maximum() const;
    void setStep(int step);
    int step() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& position) const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;

private:
    // The number at the start of the text, blanks skipped; nothing when it has none.
    std::optional<qint64> leadingNumber() const;

    int m_minimum = 0;
    int m_maximum = 32767;
    int m_step = 1;
};

} // namespace qv
