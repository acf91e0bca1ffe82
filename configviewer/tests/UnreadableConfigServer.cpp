// A stand-in for QVConfig on the test's private bus whose tree cannot be read. It takes the
// server's name and makes every class a program's start creates there (Dummy, ConfigConnector and
// the mirror's ConfigMirrorFeed), and it publishes a change number, but every read of the tree
// fails, as a read that runs out its bound does: Changes, and the root's Name, which a program
// reads when its mirror cannot serve. It prints "ready" once it holds the name.
#include "interfaces/ConfigChangeBeacon.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"

#include <QCoreApplication>
#include <cstdio>

using namespace qv;

namespace {

const QString s_program = QStringLiteral("QVConfig");

AutomationError unreadable()
{
    return AutomationError(AutomationError::AutomationFailure, QStringLiteral("The configuration tree cannot be read"));
}

class UnreadableEntry : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString Name() const { throw unreadable(); }
};

class UnreadableConnector : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::ObjectHandle Cfg READ Cfg)
public:
    qv::ObjectHandle Cfg() const { return m_root->handle(); }

private:
    std::shared_ptr<UnreadableEntry> m_root = std::make_shared<UnreadableEntry>();
};

class UnreadableFeed : public AutomationObject
{
    Q_OBJECT
public:
    explicit UnreadableFeed(QString published)
        : m_published(std::move(published))
    {
    }
    Q_INVOKABLE QString Published() const { return m_published; }
    Q_INVOKABLE QVariantList Changes(const QVariant&) const { throw unreadable(); }
    Q_INVOKABLE QVariantList NextPage() const { throw unreadable(); }

private:
    QString m_published;
};

class StandInDummy : public AutomationObject
{
    Q_OBJECT
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ConfigChangeBeacon beacon;
    QString error;
    if (!beacon.create(&error)) {
        std::fprintf(stderr, "cannot publish a change number: %s\n", qPrintable(error));
        return 1;
    }
    beacon.publish(2);
    AutomationBus& bus = AutomationBus::instance();
    bus.registerClass(s_program, QStringLiteral("Dummy"), [] { return std::make_shared<StandInDummy>(); });
    bus.registerClass(
        s_program, QStringLiteral("ConfigConnector"), [] { return std::make_shared<UnreadableConnector>(); });
    const QString published = beacon.path();
    bus.registerClass(s_program, QStringLiteral("ConfigMirrorFeed"),
        [published] { return std::make_shared<UnreadableFeed>(published); });
    if (!bus.registerServer(s_program, &error)) {
        std::fprintf(stderr, "cannot take the bus name: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "UnreadableConfigServer.moc"
