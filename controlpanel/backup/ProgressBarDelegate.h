#pragma once

#include <QStyledItemDelegate>

namespace qv {

// Draws a grid cell whose text is a whole percentage ("46%") as a progress bar carrying that text;
// any other text is drawn as usual.
class ProgressBarDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The percentage a text shows, or -1 when it is none.
    static int percentOf(const QString& text);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qv
