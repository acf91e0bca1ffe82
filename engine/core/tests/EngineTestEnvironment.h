#pragma once

#include "tests/support/RecordingErrorLog.h"
#include "engine/core/tests/TestAgent.h"
#include "engine/core/tests/TestHistory.h"

#include <QStringList>
#include <memory>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qv {
class ConfigEntry;
class Monitor;
class Stowlet;
} // namespace qv

namespace qv::test {

// What an engine core test runs in: a recording error log (lines of the component "Stowlet" read
// "module.routine: description (number)"), a local configuration tree, a clean
// process state, and histories made of the test's agents. Events of a root made by root() are
// recorded as "Run(true)", "Configured(false)", "Activity(Start)", …
class EngineTestEnvironment
{
public:
    EngineTestEnvironment();
    ~EngineTestEnvironment();

    std::shared_ptr<TestAgent> addAgent(const QString& name);
    std::shared_ptr<Stowlet> root();
    std::shared_ptr<Monitor> monitor();
    // The history the root loaded last.
    std::shared_ptr<TestHistory> history() const { return m_history; }
    // How a root of the test makes its history: a new one of the test's agents each time.
    EngineHistory::Maker historyMaker();
    // Stored configuration flags of the engine's section, or Empty when missing.
    QVariant setting(const QString& name) const;
    void setSetting(const QString& name, const QVariant& value);
    // The trace lines logged since the last call, as "<state> <event>".
    QStringList takeTrace();
    // The other log lines since the last call, as "module.routine: description (number)".
    QStringList takeLines();

    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    QStringList events;
    std::shared_ptr<ConfigEntry> tree;

private:
    ScopedErrorLog m_log;
    QList<std::shared_ptr<EngineAgent>> m_agents;
    std::shared_ptr<TestHistory> m_history;
    std::shared_ptr<Stowlet> m_root;
    std::unique_ptr<EventConnection> m_events;
    QStringList m_otherLines;
};

} // namespace qv::test
