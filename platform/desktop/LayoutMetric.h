#pragma once

#include "platform/desktop/LayoutError.h"

#include <QtGlobal>
#include <limits>

namespace qv {

// A layout metric in twips, a 16-bit signed whole number as the configuration holds it. Sums,
// differences and products of metrics (and of a metric and a whole-number constant in a product)
// are 16-bit too: a result out of range throws LayoutError::overflow(), which ends the layout.
// A metric meets a size read back from a control as a plain int, with no range:
//
//   const LayoutMetric gap = 2 * m.border + m.rowHeight;     // checked
//   const int treeHeight = windowHeight - (LayoutMetric(1030) - gap);   // checked, then plain
class LayoutMetric
{
public:
    constexpr LayoutMetric() = default;
    constexpr explicit LayoutMetric(qint16 twips)
        : m_twips(twips)
    {
    }

    // The value, or LayoutError::overflow() when it lies outside the 16-bit range.
    static LayoutMetric checked(qint64 twips)
    {
        if (!fits(twips))
            throw LayoutError::overflow();
        return LayoutMetric(qint16(twips));
    }
    static constexpr bool fits(qint64 twips)
    {
        return twips >= std::numeric_limits<qint16>::min() && twips <= std::numeric_limits<qint16>::max();
    }

    constexpr qint16 value() const { return m_twips; }
    constexpr operator int() const { return m_twips; }

    friend LayoutMetric operator+(LayoutMetric a, LayoutMetric b) { return checked(qint64(a.m_twips) + b.m_twips); }
    friend LayoutMetric operator-(LayoutMetric a, LayoutMetric b) { return checked(qint64(a.m_twips) - b.m_twips); }
    friend LayoutMetric operator*(LayoutMetric a, LayoutMetric b) { return checked(qint64(a.m_twips) * b.m_twips); }
    friend LayoutMetric operator*(int factor, LayoutMetric b) { return checked(qint64(factor) * b.m_twips); }
    friend LayoutMetric operator*(LayoutMetric a, int factor) { return checked(qint64(a.m_twips) * factor); }
    friend constexpr bool operator==(LayoutMetric a, LayoutMetric b) { return a.m_twips == b.m_twips; }

private:
    qint16 m_twips = 0;
};

} // namespace qv
