/*
 * Runs an engine inside the test process on a local configuration tree, attached as the client's
 * configuration. Agents a test adds go into the histories the root asks for, and the root's events
 * and log lines become short texts to compare. The server state and the configuration client are
 * process-wide, so two environments must not overlap.
 */
#include "engine/core/tests/EngineTestEnvironment.h"

#include "interfaces/ConfigClient.h"
#include "config/ConfigEntry.h"
#include "engine/core/Monitor.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"

namespace qv::test {

EngineTestEnvironment::EngineTestEnvironment()
    : tree(ConfigEntry::make())
{
    StowletServer::reset();
    ConfigClient::attachTo(tree->handle());
}

EngineTestEnvironment::~EngineTestEnvironment()
{
    // The event connection goes first, because its handler writes to this object and must not hear
    // what Delete raises. The configuration is detached last, so it stays attached while the root
    // ends.
    m_events.reset();
    if (m_root)
        m_root->Delete();
    m_root.reset();
    m_agents.clear();
    m_history.reset();
    StowletServer::reset();
    ConfigClient::detach();
}

std::shared_ptr<TestAgent> EngineTestEnvironment::addAgent(const QString& name)
{
    auto agent = std::make_shared<TestAgent>(name, journal, StowletServer::ensureMonitor());
    m_agents.append(agent);
    return agent;
}

EngineHistory::Maker EngineTestEnvironment::historyMaker()
{
    // The maker captures this environment, which must therefore outlive any root that may still
    // load a history through it.
    return [this] {
        m_history = std::make_shared<TestHistory>(journal, m_agents);
        return m_history;
    };
}

std::shared_ptr<Stowlet> EngineTestEnvironment::root()
{
    if (!m_root) {
        m_root = std::make_shared<Stowlet>(historyMaker());
        m_events
            = std::make_unique<EventConnection>(m_root->handle(), [this](const QString& event, QVariantList& args) {
                  if (event == QLatin1String("Notify"))
                      return;
                  const QVariant value = args.value(0);
                  events << event + QLatin1Char('(')
                          + (value.metaType().id() == QMetaType::Bool
                                  ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                  : value.toString())
                          + QLatin1Char(')');
              });
    }
    return m_root;
}

std::shared_ptr<Monitor> EngineTestEnvironment::monitor()
{
    return StowletServer::ensureMonitor();
}

QVariant EngineTestEnvironment::setting(const QString& name) const
{
    return tree->GetContent(Stowlet::configSection + QLatin1Char('.') + name);
}

void EngineTestEnvironment::setSetting(const QString& name, const QVariant& value)
{
    tree->SetContent(value, Stowlet::configSection + QLatin1Char('.') + name);
}

QStringList EngineTestEnvironment::takeLines()
{
    // Called for its side effect of draining the log and sorting other lines into m_otherLines.
    // The trace lines are dropped, so a test needing both calls takeTrace() first.
    takeTrace();
    return std::exchange(m_otherLines, {});
}

QStringList EngineTestEnvironment::takeTrace()
{
    QStringList trace;
    const QString prefix = QStringLiteral("Stowlet.StateMonitor: Current State: ");
    const QString component = QStringLiteral("Stowlet ");
    for (QString line : m_log->takeLines()) {
        if (line.startsWith(component))
            line.remove(0, component.size());
        if (line.startsWith(prefix)) {
            QString rest = line.mid(prefix.size());
            // With the component already removed, "Stowlet.StateMonitor: Current State: X Event: Y
            // (0)" ends as "X Y".
            rest.chop(QStringLiteral(" (0)").size());
            trace << rest.replace(QStringLiteral(" Event: "), QStringLiteral(" "));
        } else {
            m_otherLines << line;
        }
    }
    return trace;
}

} // namespace qv::test
