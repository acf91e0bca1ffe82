#pragma once

#include <QGroupBox>

namespace qv {

// A frame drawn as the system's forms lay their frames out: the border runs through the middle of
// the caption, which stands on it, so that the rows a layout places from the frame's top (a
// couple of borders down) sit inside the border, below the caption, at any font.
class CaptionFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit CaptionFrame(const QString& title, QWidget* parent = nullptr);
    explicit CaptionFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv
