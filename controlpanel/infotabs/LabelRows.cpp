/*
 * Turns the shared metrics into row positions in twips; both constructor arguments are held by
 * reference and must outlive the object.
 */
#include "controlpanel/infotabs/LabelRows.h"

#include <QLabel>

namespace qv {

LabelRows::LabelRows(const TwipsLayout& twips, const FormLayoutMetrics& metrics)
    : m_twips(twips)
    , m_metrics(metrics)
{
}

void LabelRows::placeLabel(QLabel* label, LayoutMetric top) const
{
    m_twips.place(label, m_metrics.border, top + m_metrics.textOffset, m_metrics.labelColumnWidth, m_metrics.rowHeight);
}

int LabelRows::fieldLeft(const QLabel* label) const
{
    // Measured from the label as it stands, so placeLabel has to come first.
    const QRect place = m_twips.placeOf(label);
    return place.left() + place.width() + m_metrics.border;
}

LayoutMetric LabelRows::nextRow(LayoutMetric top) const
{
    return top + m_metrics.border + m_metrics.rowHeight;
}

} // namespace qv
