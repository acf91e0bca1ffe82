/*
 * Tells percentage cells from other cells by their text alone, so a cell switches between bar and
 * plain drawing as its text changes.
 */
#include "controlpanel/backup/ProgressBarDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace qv {

int ProgressBarDelegate::percentOf(const QString& text)
{
    if (!text.endsWith(QLatin1Char('%')) || text.size() < 2)
        return -1;
    // The sign is cut off and the rest must parse whole: "46%" gives 46, while "4.5%" fails in
    // toInt and "-3%" parses but is negative, so both give -1.
    bool ok = false;
    const int percent = text.first(text.size() - 1).toInt(&ok);
    return ok && percent >= 0 ? percent : -1;
}

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const int percent = percentOf(text);
    if (percent < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.minimum = 0;
    bar.maximum = 100;
    // A text of "150%" fills the bar completely yet still reads 150%.
    bar.progress = std::min(percent, 100);
    bar.text = text;
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

} // namespace qv
