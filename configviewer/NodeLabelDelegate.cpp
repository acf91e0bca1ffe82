/*
 * Routes a finished label edit through the decision: the path and the typed text go in, and only a
 * label that comes back reaches the model.
 */
#include "configviewer/NodeLabelDelegate.h"

#include <QLineEdit>

namespace qv {

NodeLabelDelegate::NodeLabelDelegate(Decision decision, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_decision(std::move(decision))
{
}

void NodeLabelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const auto* lineEdit = qobject_cast<QLineEdit*>(editor);
    if (!lineEdit || !m_decision)
        return;
    // The decision calls other processes; the node may go meanwhile.
    const QPersistentModelIndex node(index);
    const std::optional<QString> label = m_decision(pathOf(index), lineEdit->text());
    // An empty optional keeps the old label; an empty string would be written.
    if (label && node.isValid())
        model->setData(node, *label, Qt::EditRole);
}

QString NodeLabelDelegate::pathOf(const QModelIndex& index)
{
    QStringList texts;
    // Climbs to the top, prepending each text: B below A gives A\B.
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        texts.prepend(at.data(Qt::DisplayRole).toString());
    return texts.join(QLatin1Char('\\'));
}

} // namespace qv
