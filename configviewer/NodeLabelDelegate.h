#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace qv {

// Hands a finished in-place edit of a tree node's label to a decision before the label changes:
// the decision gets the node's path (texts from the top joined by "\") and the typed text, and
// gives the label to show, or nothing to keep the old one.
class NodeLabelDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using Decision = std::function<std::optional<QString>(const QString& path, const QString& newText)>;

    NodeLabelDelegate(Decision decision, QObject* parent);

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    static QString pathOf(const QModelIndex& index);

private:
    Decision m_decision;
};

} // namespace qv
