#include "platform/desktop/CaptionFrame.h"

#include <QStylePainter>

namespace qv {

namespace {

    // Where the caption starts, from the frame's left edge, and the room kept either side of it.
    constexpr int captionIndent = 8;
    constexpr int captionPadding = 2;

} // namespace

CaptionFrame::CaptionFrame(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
}

CaptionFrame::CaptionFrame(QWidget* parent)
    : QGroupBox(parent)
{
}

void CaptionFrame::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const int captionHeight = fontMetrics().height();
    // An etched line, drawn here: a style's own group box frame keeps clear of the caption.
    const QRect border = rect().adjusted(0, captionHeight / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(border);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(border.translated(1, 1));
    if (title().isEmpty())
        return;
    const QRect caption(captionIndent, 0, fontMetrics().horizontalAdvance(title()) + 2 * captionPadding, captionHeight);
    // The border stops either side of the caption.
    painter.fillRect(caption, palette().brush(backgroundRole()));
    painter.drawItemText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
        QPalette::WindowText);
}

} // namespace qv
