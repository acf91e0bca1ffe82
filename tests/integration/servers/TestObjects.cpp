/*
 * Keeps one Item and one Source that all Connectors in the process share, with counters that let
 * tests observe lifetimes. The first Connector creates the pair and the last one drops it. Probe
 * reports the Item count, which includes the shared Item while it exists.
 */
#include "tests/integration/servers/TestObjects.h"

#include "platform/automation/AutomationBus.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <signal.h>
#include <unistd.h>

namespace qv::test {

namespace {
int s_liveItems = 0;
int s_connectors = 0;
std::shared_ptr<Item> s_shared;
std::shared_ptr<Source> s_sharedSource;
} // namespace

Item::Item()
{
    ++s_liveItems;
}

Item::~Item()
{
    --s_liveItems;
}

int Item::liveCount()
{
    return s_liveItems;
}

QVariant Source::Fire(const QVariant& start)
{
    QVariantList args{ start };
    // Listeners change args in place: with a single listener multiplying by 3, a start of 5
    // returns 15.
    raise(QStringLiteral("Changed"), args);
    return args.first();
}

QVariant Source::Inform(const QVariant& start)
{
    QVariantList args { start };
    raise(QStringLiteral("Notice"), args);
    return args.first();
}

QString Source::KindName(const QVariant& value)
{
    return QString::fromLatin1(value.isValid() ? value.metaType().name() : "Empty");
}

QVariant Source::CallBack(const ObjectHandle& target, const QString& member, const QVariant& argument)
{
    // An invalid argument selects a property read, so methods without arguments cannot be called
    // this way.
    return argument.isValid() ? target.call(member, { argument }) : target.get(member);
}

void Source::Pause(int milliseconds)
{
    // The lower bound stops a negative value from becoming a huge unsigned sleep: -1 gives 0,
    // 20000 gives 10000.
    QThread::msleep(ulong(std::clamp(milliseconds, 0, 10000)));
}

void Source::Crash()
{
    // As a crash looks to the bus; a kill is what the test runner takes for an end on purpose.
    ::kill(::getpid(), SIGKILL);
}

Connector::Connector()
{
    if (s_connectors++ == 0) {
        s_shared = std::make_shared<Item>();
        s_sharedSource = std::make_shared<Source>();
    }
}

Connector::~Connector()
{
    // Zero means no other Connector is left; the next one starts with a fresh pair.
    if (--s_connectors == 0) {
        s_shared.reset();
        s_sharedSource.reset();
    }
}

ObjectHandle Connector::Shared()
{
    return ObjectHandle(s_shared);
}

ObjectHandle Connector::SharedSource()
{
    return ObjectHandle(s_sharedSource);
}

int Probe::LiveItems() const
{
    return Item::liveCount();
}

qint64 Probe::ProcessId() const
{
    return QCoreApplication::applicationPid();
}

int Probe::ClientReferences() const
{
    return AutomationBus::instance().clientReferenceCount();
}

ObjectHandle Relay::MakeItemInA()
{
    return ObjectHandle::create(QStringLiteral("QVTestServerA"), QStringLiteral("Item"));
}

} // namespace qv::test
