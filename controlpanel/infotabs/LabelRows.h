#pragma once

#include "interfaces/FormLayoutMetrics.h"
#include "platform/desktop/TwipsLayout.h"

class QLabel;

namespace qv {

// The rows of a settings page: each row's label at the left, one border in and TextOffset below
// the row's top, LabelColumnWidth wide; the row's field starts one border right of it.
class LabelRows
{
public:
    LabelRows(const TwipsLayout& twips, const FormLayoutMetrics& metrics);

    void placeLabel(QLabel* label, LayoutMetric top) const;
    int fieldLeft(const QLabel* label) const;
    // The next row's top: one border and one row height lower.
    LayoutMetric nextRow(LayoutMetric top) const;

private:
    const TwipsLayout& m_twips;
    const FormLayoutMetrics& m_metrics;
};

} // namespace qv
