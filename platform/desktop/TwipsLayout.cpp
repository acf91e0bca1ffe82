/*
 * Converts between twips and pixels, and sizes, places and measures widgets in twips. Both scales
 * are taken once from the window's logical DPI, one for each axis; at 96 dpi a pixel is 15 twips.
 * Outer sizes are the widget's own size plus the frame, which is held in twips.
 */
#include "platform/desktop/TwipsLayout.h"

#include "platform/desktop/LayoutError.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qv {

// The window must not be null and must outlive this object, since the outer sizes are read from it
// at each call.
TwipsLayout::TwipsLayout(const QWidget* window, WindowFrame frame)
    : m_window(window)
    , m_frame(frame)
    , m_pixelsPerTwipX(window->logicalDpiX() / double(twipsPerInch))
    , m_pixelsPerTwipY(window->logicalDpiY() / double(twipsPerInch))
{
}

int TwipsLayout::toPixelsX(int twips) const
{
    // Rounding means a value may not come back the same: at 96 dpi 100 twips become 7 pixels,
    // which read back as 105 twips.
    return qRound(twips * m_pixelsPerTwipX);
}

int TwipsLayout::toPixelsY(int twips) const
{
    return qRound(twips * m_pixelsPerTwipY);
}

int TwipsLayout::toTwipsX(int pixels) const
{
    return qRound(pixels / m_pixelsPerTwipX);
}

int TwipsLayout::toTwipsY(int pixels) const
{
    return qRound(pixels / m_pixelsPerTwipY);
}

int TwipsLayout::outerWidth() const
{
    return toTwipsX(m_window->width()) + m_frame.width;
}

int TwipsLayout::outerHeight() const
{
    return toTwipsY(m_window->height()) + m_frame.height;
}

void TwipsLayout::resizeOuter(QWidget* window, int outerWidth, int outerHeight) const
{
    resizeClient(window, outerWidth - m_frame.width, outerHeight - m_frame.height);
}

void TwipsLayout::resizeClient(QWidget* window, int width, int height) const
{
    // resizeOuter() gets here too, so an outer size smaller than the frame throws: 200 with a
    // frame of 240 leaves -40.
    if (width < 0 || height < 0)
        throw LayoutError::invalidPropertyValue();
    window->resize(toPixelsX(width), toPixelsY(height));
}

void TwipsLayout::place(QWidget* control, int left, int top, int width, int height) const
{
    if (!placeIfPossible(control, left, top, width, height))
        throw LayoutError::invalidPropertyValue();
}

bool TwipsLayout::placeIfPossible(QWidget* control, int left, int top, int width, int height) const
{
    // Only the size is checked; a negative left or top is allowed. On failure the control keeps
    // its old geometry.
    if (width < 0 || height < 0)
        return false;
    control->setGeometry(toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height));
    return true;
}

namespace {

    // The width in pixels that shows the control's content whole. A combo box is measured here,
    // by its longest item in its style, since the size hint it keeps may date from before its items.
    int pixelsToShow(const QWidget* control)
    {
        const auto* box = qobject_cast<const QComboBox*>(control);
        if (!box)
            return control->minimumSizeHint().width();
        const QFontMetrics metrics = box->fontMetrics();
        int text = 0;
        for (int index = 0; index < box->count(); ++index) {
            const QString item = box->itemText(index);
            // Glyphs such as slanted ones can reach past their advance, so the larger of the two
            // widths counts.
            text = std::max({ text, metrics.horizontalAdvance(item), metrics.boundingRect(item).width() });
        }
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        // The style adds the room for the arrow and frame, so even a box without items gets a
        // width.
        return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, metrics.height()), box).width();
    }

} // namespace

int TwipsLayout::widthToShow(const QWidget* control, int width) const
{
    // Rounded up so that the twips convert back to no fewer pixels than needed. A widget without a
    // minimum size hint reports -1, and the given width then stands.
    return std::max(width, int(std::ceil(pixelsToShow(control) / m_pixelsPerTwipX)));
}

int TwipsLayout::ownHeight(const QWidget* control) const
{
    return toTwipsY(control->sizeHint().height());
}

QRect TwipsLayout::placeOf(const QWidget* control) const
{
    return QRect(toTwipsX(control->x()), toTwipsY(control->y()), toTwipsX(control->width()),
        toTwipsY(control->height()));
}

} // namespace qv
