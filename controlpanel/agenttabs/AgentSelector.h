#pragma once

#include "interfaces/AgentRef.h"
#include "interfaces/HistoryRef.h"

#include <QPointer>
#include <QString>

class QComboBox;

namespace qv {

// The agent list of a tab (an editable combo box): one entry per agent, its text the agent's
// Name and its item data the agent's Index, and the entry the user picked. An action on "the
// agent" goes to the agent its selected entry stands for, found by the index and checked against
// the entry's name, never by the box's text: an agent named "2" or a second agent of one name is
// reached as itself, and an entry gone stale (the agent deleted, renamed or renumbered since the
// list was filled) reaches no agent. The box's text may name no entry (a prompt, a name being
// typed, the no-agents text); then no entry is selected.
class AgentSelector
{
public:
    AgentSelector() = default;
    // The box, editable already.
    void setBox(QComboBox* box);

    // Fills the list from the archive, keeping the box's text: the entry selected before stays so
    // when its agent is still there under its name, else the first entry of the text is selected;
    // an empty box takes the first agent, and an empty archive the no-agents text. The box's text
    // and entries change without the box's signals, and only once every agent has been read: a
    // read that fails (throws AutomationError) leaves them as they were.
    void fill(const HistoryRef& history, const QString& noAgentsText);
    // Empties the list and the box's text (no signals), so that the next fill takes the first agent.
    void clear();
    // Adds an entry for an agent and selects it, the box showing its name.
    void appendAndSelect(const QString& name, qint16 index);

    int selectedRow() const { return m_selectedRow; }
    bool hasSelection() const { return m_selectedRow >= 0; }
    void select(int row);
    void clearSelection() { m_selectedRow = -1; }
    QString selectedName() const;

    // The agent of the selected entry; Nothing when none is selected or the entry is stale.
    AgentRef selectedAgent(const HistoryRef& history) const;
    // The selected entry takes a new name (the box shows it) and keeps its agent.
    void renameSelected(const QString& name, qint16 index);
    // Drops the selected entry; the box shows the first entry left, or the text given.
    void removeSelected(const QString& textWhenEmpty);

private:
    int entryFor(qint16 index, const QString& name) const;
    void show(int row, const QString& text);

    QPointer<QComboBox> m_box;
    int m_selectedRow = -1;
};

} // namespace qv
