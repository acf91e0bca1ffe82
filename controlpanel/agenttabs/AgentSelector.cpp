/*
 * Keeps a combo box and a picked row side by side: m_selectedRow is the pick, and the box's text
 * may differ from it while a name is typed. setBox() has to come before the methods that use the
 * box; clear() alone checks whether there is one. Picks made by code end in show(), which sets
 * row, index and text together with the box's signals blocked, so the owner's handlers see only
 * what the user does. selectedAgent() turns the row back into an agent by asking the archive anew.
 */
#include "controlpanel/agenttabs/AgentSelector.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qv {

namespace {

    constexpr Qt::MatchFlags exactly = Qt::MatchExactly | Qt::MatchCaseSensitive;

} // namespace

void AgentSelector::setBox(QComboBox* box)
{
    m_box = box;
    // A typed text is a name being edited, never a pick: the box must not select the entry the
    // text happens to match when the editing ends.
    if (QLineEdit* editor = box->lineEdit())
        QObject::disconnect(editor, &QLineEdit::editingFinished, box, nullptr);
}

void AgentSelector::fill(const HistoryRef& history, const QString& noAgentsText)
{
    const QString kept = m_box->currentText();
    // A half-typed name differs from the entry's text, so the pick is dropped here and the list is
    // searched by the text alone.
    const bool keptSelection = hasSelection() && m_box->itemText(m_selectedRow) == kept;
    const qint16 keptIndex = keptSelection ? qint16(m_box->itemData(m_selectedRow).toInt()) : qint16(0);
    // Every agent is read before the list changes: a read that fails leaves the list as it was.
    QList<std::pair<QString, qint16>> agents;
    for (const AgentRef& agent : history.Agents().Items())
        agents.append({ agent.Name(), agent.Index() });
    {
        const QSignalBlocker quiet(m_box);
        m_box->clear();
        m_selectedRow = -1;
        for (const auto& [name, index] : agents)
            m_box->addItem(name, int(index));
    }
    // Say "Mail" was agent 3 and agent 2 is gone: no entry has 3 and "Mail", so entryFor() falls
    // back to the name and finds it in row 1.
    if (keptSelection)
        show(entryFor(keptIndex, kept), kept);
    else if (!kept.isEmpty())
        show(m_box->findText(kept, exactly), kept);
    else if (m_box->count() > 0)
        show(0, m_box->itemText(0));
    else
        show(-1, noAgentsText);
}

void AgentSelector::clear()
{
    m_selectedRow = -1;
    if (!m_box)
        return;
    const QSignalBlocker quiet(m_box);
    m_box->clear();
    m_box->setEditText(QString());
}

void AgentSelector::appendAndSelect(const QString& name, qint16 index)
{
    {
        const QSignalBlocker quiet(m_box);
        m_box->addItem(name, int(index));
    }
    show(m_box->count() - 1, name);
}

void AgentSelector::select(int row)
{
    m_selectedRow = row >= 0 && row < m_box->count() ? row : -1;
}

QString AgentSelector::selectedName() const
{
    return hasSelection() ? m_box->itemText(m_selectedRow) : QString();
}

AgentRef AgentSelector::selectedAgent(const HistoryRef& history) const
{
    if (!hasSelection() || m_selectedRow >= m_box->count())
        return {};
    const qint16 index = qint16(m_box->itemData(m_selectedRow).toInt());
    // Agents are numbered 1 to n: a number beyond them names none (and asking would log).
    if (index < 1 || index > history.Agents().Count())
        return {};
    AgentRef agent = history.Agent(index);
    // If agent 2 of 3 was deleted elsewhere, number 2 now reaches the former third agent, and the
    // name gives that away.
    if (agent.isNull() || agent.Name() != m_box->itemText(m_selectedRow))
        return {};
    return agent;
}

void AgentSelector::renameSelected(const QString& name, qint16 index)
{
    const QSignalBlocker quiet(m_box);
    m_box->setItemText(m_selectedRow, name);
    m_box->setItemData(m_selectedRow, int(index));
    m_box->setEditText(name);
}

void AgentSelector::removeSelected(const QString& textWhenEmpty)
{
    {
        const QSignalBlocker quiet(m_box);
        m_box->removeItem(m_selectedRow);
    }
    // The first name left is shown but not picked; the next fill() selects it by its text.
    show(-1, m_box->count() == 0 ? textWhenEmpty : m_box->itemText(0));
}

int AgentSelector::entryFor(qint16 index, const QString& name) const
{
    for (int row = 0; row < m_box->count(); ++row) {
        if (m_box->itemData(row).toInt() == index && m_box->itemText(row) == name)
            return row;
    }
    return m_box->findText(name, exactly);
}

void AgentSelector::show(int row, const QString& text)
{
    const QSignalBlocker quiet(m_box);
    m_selectedRow = row;
    // The index goes before the text, because setCurrentIndex() overwrites an editable box's text.
    m_box->setCurrentIndex(row);
    m_box->setEditText(text);
}

} // namespace qv
