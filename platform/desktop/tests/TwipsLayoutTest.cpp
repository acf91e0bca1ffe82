/*
 * Checks the arithmetic of 16-bit lengths and the conversion between twips, 1440 to the inch, and
 * widget pixels. The metric cases compare either a value or the number of the LayoutError thrown,
 * which failureOf() catches. The layout cases place or resize real widgets and read pixels and
 * twips back, taking the window's own logical DPI instead of assuming one.
 */
#include "platform/desktop/TwipsLayout.h"

#include "platform/desktop/LayoutError.h"
#include "platform/desktop/LayoutMetric.h"

#include <QWidget>
#include <gtest/gtest.h>

using qv::LayoutError;
using qv::LayoutMetric;
using qv::TwipsLayout;
using qv::WindowFrame;

namespace {

// Throws the layout's failure number, or 0 when the expression gave a value.
template <typename F> qint32 failureOf(F&& expression)
{
    // Only a LayoutError becomes a number; another exception leaves the helper and fails the test.
    try {
        expression();
    } catch (const LayoutError& failure) {
        return failure.number();
    }
    return 0;
}

// The cast narrows to 16 bits before the metric exists, so arguments must lie within -32768 to
// 32767. A larger number has to be a plain int operand, like the 40000 below.
LayoutMetric metric(int twips)
{
    return LayoutMetric(qint16(twips));
}

} // namespace

TEST(LayoutMetricTest, SumsAndProductsOfMetricsAre16BitAndAnOverflowThrows)
{
    struct Case
    {
        const char* what;
        std::function<LayoutMetric()> expression;
        int expected; // the value, when no overflow
        bool overflows;
    };
    const Case cases[] = {
        { "sum", [] { return metric(120) + metric(315); }, 435, false },
        { "difference below zero", [] { return metric(120) - metric(315); }, -195, false },
        { "product by a constant", [] { return 4 * metric(120); }, 480, false },
        { "product of metrics", [] { return metric(100) * metric(327); }, 32700, false },
        { "sum at the top of the range", [] { return metric(32000) + metric(767); }, 32767, false },
        { "sum one past the range", [] { return metric(32000) + metric(768); }, 0, true },
        { "difference under the range", [] { return metric(-32000) - metric(769); }, 0, true },
        { "product past the range", [] { return 2 * metric(16384); }, 0, true },
        { "constant past the range", [] { return metric(1) * 40000; }, 0, true },
    };
    for (const Case& c : cases) {
        LayoutMetric result;
        // The lambda assigns to the outer result so the value outlives the call. After an overflow
        // there is no assignment, and only the failure number is checked.
        const qint32 failure = failureOf([&] { result = c.expression(); });
        EXPECT_EQ(failure, c.overflows ? LayoutError::Overflow : 0) << c.what;
        if (!c.overflows) {
            EXPECT_EQ(result.value(), c.expected) << c.what;
        }
    }
}

TEST(LayoutMetricTest, AMetricMeetsAReadBackSizeAsAPlainNumber)
{
    // A window width read back is no metric: its sum with one is not bound to 16 bits.
    const int windowWidth = 40000;
    // 4 * metric(120) is still a metric, 480; taking it from an int gives the int 39520.
    EXPECT_EQ(windowWidth - 4 * metric(120), 39520);
    EXPECT_EQ(windowWidth + metric(32767), 72767);
    EXPECT_TRUE(LayoutMetric::fits(-32768));
    EXPECT_FALSE(LayoutMetric::fits(32768));
    EXPECT_EQ(failureOf([] { LayoutMetric::checked(70000); }), LayoutError::Overflow);
}

TEST(TwipsLayoutTest, TwipsBecomePixelsByTheLogicalDpiAndBack)
{
    QWidget window;
    const TwipsLayout layout(&window);
    const int dpi = window.logicalDpiX();
    // 1440 twips are one inch, so they give as many pixels as the DPI. At 96 DPI the round trip
    // below goes from 37 pixels to 555 twips and back.
    EXPECT_EQ(layout.toPixelsX(1440), dpi);
    EXPECT_EQ(layout.toPixelsY(720), qRound(window.logicalDpiY() / 2.0));
    EXPECT_EQ(layout.toTwipsX(dpi), 1440);
    // Rounded to the nearest pixel and twip, so a round trip keeps a whole pixel.
    EXPECT_EQ(layout.toPixelsX(layout.toTwipsX(37)), 37);
}

TEST(TwipsLayoutTest, ThePlaceOfAControlIsReadBackInTwips)
{
    QWidget window;
    auto* control = new QWidget(&window);
    const TwipsLayout layout(&window);
    // At 96 DPI a pixel is 15 twips and the place is 150, 300, 4500, 225. The exact comparison
    // relies on the DPI dividing 1440.
    const int twipsPerPixel = 1440 / window.logicalDpiX();
    const QRect place(10 * twipsPerPixel, 20 * twipsPerPixel, 300 * twipsPerPixel, 15 * twipsPerPixel);
    layout.place(control, place.x(), place.y(), place.width(), place.height());
    EXPECT_EQ(control->geometry(), QRect(10, 20, 300, 15));
    EXPECT_EQ(layout.placeOf(control), place);
}

TEST(TwipsLayoutTest, ANegativeSizeIsAFailureAndLeavesTheControlWhereItWas)
{
    QWidget window;
    auto* control = new QWidget(&window);
    control->setGeometry(1, 2, 3, 4);
    const TwipsLayout layout(&window);
    EXPECT_EQ(failureOf([&] { layout.place(control, 0, 0, -1, 100); }), LayoutError::InvalidPropertyValue);
    EXPECT_EQ(failureOf([&] { layout.place(control, 0, 0, 100, -1); }), LayoutError::InvalidPropertyValue);
    // A refusal is a return value here, where place() throws.
    EXPECT_FALSE(layout.placeIfPossible(control, 0, 0, -15, 100));
    EXPECT_EQ(control->geometry(), QRect(1, 2, 3, 4));
    // A zero size can be placed.
    EXPECT_TRUE(layout.placeIfPossible(control, 0, 0, 0, 0));
}

TEST(TwipsLayoutTest, TheOuterSizeIsTheClientAreaAndTheFrame)
{
    QWidget window;
    const WindowFrame frame { 2 * 60, 60 + 345 + 60 };
    const TwipsLayout layout(&window, frame);
    // The frame takes 120 by 465 twips. At 96 DPI the client area becomes 8700 / 15 = 580 pixels
    // wide and 4530 / 15 = 302 high.
    layout.resizeOuter(&window, 8820, 4995);
    EXPECT_EQ(window.width(), layout.toPixelsX(8820 - 120));
    EXPECT_EQ(window.height(), layout.toPixelsY(4995 - 465));
    EXPECT_EQ(layout.outerWidth(), layout.toTwipsX(window.width()) + 120);
    EXPECT_EQ(layout.outerHeight(), layout.toTwipsY(window.height()) + 465);

    // Without a frame the outer size is the client area.
    const TwipsLayout bare(&window, WindowFrame {});
    bare.resizeClient(&window, 1440, 720);
    EXPECT_EQ(bare.outerWidth(), 1440);
    EXPECT_EQ(bare.outerHeight(), 720);
    // Less the frame, the client area would be -20 by -365 twips, and a negative size is refused.
    EXPECT_EQ(failureOf([&] { layout.resizeOuter(&window, 100, 100); }), LayoutError::InvalidPropertyValue);
}
