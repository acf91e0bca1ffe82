#pragma once

#include <QRect>

class QWidget;

namespace qv {

// The outer frame the system's layouts count around a window's client area, in twips: the
// left and right borders together, and the caption with the top and bottom borders.
struct WindowFrame
{
    int width = 0;
    int height = 0;
};

// Places a window's controls in twips (1/1440 inch), as the system's layouts are written: twips
// become pixels by the window's logical DPI, places are read back in twips, and the window's size
// is its outer size, the frame added to the client area Qt gives.
//
//   const TwipsLayout layout(this, TwipsLayout::designFrame);
//   layout.place(m_tree, border, border, layout.outerWidth() - 4 * border, ...);
//   const int panelLeft = layout.place(m_tree).right();
class TwipsLayout
{
public:
    static constexpr int twipsPerInch = 1440;
    // The frame of the viewers' design: two 60-twip borders and a 345-twip caption.
    static constexpr WindowFrame designFrame { 120, 465 };

    explicit TwipsLayout(const QWidget* window, WindowFrame frame = designFrame);

    int toPixelsX(int twips) const;
    int toPixelsY(int twips) const;
    int toTwipsX(int pixels) const;
    int toTwipsY(int pixels) const;

    // The window's outer size in twips: its client area and the frame.
    int outerWidth() const;
    int outerHeight() const;
    // Sizes the window so that its outer size, frame included, is the given one.
    void resizeOuter(QWidget* window, int outerWidth, int outerHeight) const;
    // Sizes the window's client area.
    void resizeClient(QWidget* window, int width, int height) const;

    // Moves and sizes a control; a negative width or height throws
    // LayoutError::invalidPropertyValue() and leaves the control where it was.
    void place(QWidget* control, int left, int top, int width, int height) const;
    // The same, but a control that cannot be placed is left where it is; false then.
    bool placeIfPossible(QWidget* control, int left, int top, int width, int height) const;
    // Where a control stands, read back in twips (relative to its parent).
    QRect placeOf(const QWidget* control) const;
    // The width in twips, no narrower than the given one, at which the control shows its content
    // whole (a combo box its longest item, a label its caption), by its font's metrics.
    int widthToShow(const QWidget* control, int width) const;
    // The height in twips that a control keeps whatever its place asks (a combo box's): its
    // natural height by its font and style.
    int ownHeight(const QWidget* control) const;

private:
    const QWidget* m_window;
    WindowFrame m_frame;
    double m_pixelsPerTwipX;
    double m_pixelsPerTwipY;
};

} // namespace qv
