// A server on its way out attaches no client that it cannot go on serving. Round after round, the
// one holder of a server lets go; a client calls every member of the server that hands out or takes
// in an object, as the server's introspection lists them, by the owner's unique name it looked up
// before (as python's proxies do) and by the well-known name, at one moment of the round, the rounds
// taking them in turn: at once, as the name goes, and 50, 150 and 400 ms later, while another client
// starts a new server. A call answered as ending, or one that
// finds the owner gone, is sent once more to the name, as the layer's own create does. Every object
// handed out must then belong to the server that owns the name, and answer; the configuration values
// written through what was handed out (a section attached as a program seeds one included) are all
// read back by a fresh server once every server has ended.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString s_program = QStringLiteral(QV_SERVER_PROGRAM);
const QString s_service = QStringLiteral("org.qv.") + s_program;
const QString s_endpoint = QStringLiteral("/org/qv/Automation");
const QString s_objectInterface = QStringLiteral("org.qv.Automation1.Object");
const QString s_classInterface = QStringLiteral("org.qv.Automation.");
// Generous bounds for a loaded machine.
constexpr int s_callMs = 60000;
constexpr int s_endsWithinMs = 30000;

struct Reference
{
    QString owner;
    QString path;
};

// A member that hands out or takes in an object: where it is reached (a class's well-known path,
// properties read in turn), its name, whether it is a property, and the D-Bus types of its arguments.
struct Member
{
    QString path;
    QString className;
    QString name;
    bool property = false;
    QStringList inTypes;
};

// A create, or a member of the list: what the client calls, and the class it makes for a create.
struct Call
{
    const Member* member = nullptr;
    QString createClass;
    QString label() const
    {
        if (member)
            return member->className + u'.' + member->name;
        return QStringLiteral("Create ") + createClass;
    }
};

QDBusMessage blockingCall(QDBusConnection& bus, const QDBusMessage& call)
{
    const QDBusPendingCall pending = bus.asyncCall(call, s_callMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, s_callMs + 5000));
    return pending.reply();
}

QString introspect(QDBusConnection& bus, const QString& path)
{
    const QDBusMessage reply = blockingCall(bus,
        QDBusMessage::createMethodCall(
            s_service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    return reply.arguments().value(0).toString();
}

// The object references in a value as it came off the wire, however nested in variants and arrays.
void collectReferences(const QVariant& value, QList<Reference>& found)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        collectReferences(value.value<QDBusVariant>().variant(), found);
        return;
    }
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return;
    const QDBusArgument argument = value.value<QDBusArgument>();
    const QString signature = argument.currentSignature();
    if (signature == QLatin1String("(so)")) {
        Reference reference;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> reference.owner >> path;
        argument.endStructure();
        reference.path = path.path();
        if (!reference.owner.isEmpty())
            found.append(reference);
    } else if (signature == QLatin1String("av")) {
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant element;
            argument >> element;
            collectReferences(element.variant(), found);
        }
        argument.endArray();
    }
}

QList<Reference> referencesIn(const QDBusMessage& reply)
{
    QList<Reference> found;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        for (const QVariant& value : reply.arguments())
            collectReferences(value, found);
    }
    return found;
}

QVariant referenceArgument(const Reference& reference)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << reference.owner << QDBusObjectPath(reference.path.isEmpty() ? QStringLiteral("/") : reference.path);
    argument.endStructure();
    return QVariant::fromValue(argument);
}

QVariant emptyValue()
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << QStringLiteral("Empty") << QDBusVariant(QString());
    argument.endStructure();
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(argument)));
}

// The plain value an argument of that type takes when the test has nothing to say in it.
QVariant plainArgument(const QString& type)
{
    if (type == QLatin1String("s"))
        return QString();
    if (type == QLatin1String("b"))
        return false;
    if (type == QLatin1String("y"))
        return QVariant::fromValue(uchar(0));
    if (type == QLatin1String("n"))
        return QVariant::fromValue(qint16(0));
    if (type == QLatin1String("i"))
        return 0;
    if (type == QLatin1String("x"))
        return QVariant::fromValue(qint64(0));
    if (type == QLatin1String("d"))
        return 0.0;
    return emptyValue();
}

// An answer of a server on its way out, or of one that has gone: the call goes to the name once more.
bool metEndingServer(const QDBusMessage& reply)
{
    static const QStringList names {
        QStringLiteral("org.qv.Automation1.Error.Ending"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
    };
    return reply.type() == QDBusMessage::ErrorMessage && names.contains(reply.errorName());
}

class ServerEndHandOutBusTest : public ::testing::Test
{
protected:
    static bool serverRunning()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(s_service).value();
    }

    static QString nameOwner() { return QDBusConnection::sessionBus().interface()->serviceOwner(s_service).value(); }

    // Every class the server makes, and every member reached from them by object properties that
    // hands out or takes in an object, each class once: the server's own member tables as its
    // introspection gives them.
    void discover(QDBusConnection& bus)
    {
        const QString root = QStringLiteral("/org/qv/") + s_program;
        QXmlStreamReader nodes(introspect(bus, root));
        while (!nodes.atEnd()) {
            if (nodes.readNext() == QXmlStreamReader::StartElement && nodes.name() == QLatin1String("node")
                && nodes.attributes().hasAttribute(QStringLiteral("name")))
                m_classes.append(nodes.attributes().value(QStringLiteral("name")).toString());
        }
        QStringList paths;
        for (const QString& className : std::as_const(m_classes))
            paths.append(root + u'/' + className);
        QSet<QString> seen;
        for (qsizetype next = 0; next < paths.size(); ++next) {
            const QString path = paths.at(next);
            QXmlStreamReader reader(introspect(bus, path));
            QString className;
            Member* method = nullptr;
            bool own = false;
            bool passesObject = false;
            Member current;
            const auto endMethod = [&] {
                if (method && passesObject)
                    m_members.push_back(*method);
                method = nullptr;
                passesObject = false;
            };
            while (!reader.atEnd()) {
                const QXmlStreamReader::TokenType token = reader.readNext();
                if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("method"))
                    endMethod();
                if (token != QXmlStreamReader::StartElement)
                    continue;
                const auto attributes = reader.attributes();
                const QString name = attributes.value(QStringLiteral("name")).toString();
                const QString type = attributes.value(QStringLiteral("type")).toString();
                if (reader.name() == QLatin1String("interface")) {
                    own = name.startsWith(s_classInterface);
                    if (own) {
                        className = name.mid(s_classInterface.size());
                        if (seen.contains(className))
                            break;
                        seen.insert(className);
                    }
                } else if (own && reader.name() == QLatin1String("method")) {
                    current = Member { path, className, name, false, {} };
                    method = &current;
                } else if (own && method && reader.name() == QLatin1String("arg")) {
                    passesObject = passesObject || type.contains(QLatin1String("(so)"));
                    if (attributes.value(QStringLiteral("direction")) != QLatin1String("out"))
                        method->inTypes.append(type);
                } else if (own && reader.name() == QLatin1String("property") && type == QLatin1String("(so)")) {
                    m_members.push_back(Member { path, className, name, true, {} });
                    if (path.count(u'/') < 6)
                        paths.append(path + u'/' + name);
                }
            }
        }
    }

    std::vector<Call> calls() const
    {
        std::vector<Call> all;
        for (const QString& className : m_classes)
            all.push_back(Call { nullptr, className });
        for (const Member& member : m_members)
            all.push_back(Call { &member, QString() });
        return all;
    }

    QStringList m_classes;
    std::vector<Member> m_members;
};

// One round's client: sends each call, sends it once more to the name when it meets an ending server,
// and keeps what it was handed out.
class RoundClient
{
public:
    RoundClient(const QString& connectionName, std::function<void(const QString& failure)> failed)
        : m_name(connectionName)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
        , m_failed(std::move(failed))
    {
    }
    ~RoundClient() { QDBusConnection::disconnectFromBus(m_name); }
    RoundClient(const RoundClient&) = delete;
    RoundClient& operator=(const RoundClient&) = delete;

    QDBusConnection& bus() { return m_bus; }
    int onTheirWay() const { return m_onTheirWay; }
    const QList<std::pair<QString, Reference>>& handedOut() const { return m_handedOut; }

    // Sends the message; once it is answered (by the name, should the first address have met an
    // ending server), whatever it handed out is kept and given to then.
    void send(QDBusMessage call, const QString& label, std::function<void(const QDBusMessage&)> then = {})
    {
        ++m_onTheirWay;
        sendOnce(std::move(call), label, true, std::move(then));
    }

    // The call made ready for the address: the owner's unique name or the well-known name.
    static QDBusMessage message(const QString& destination, const QString& path, const QString& interface,
        const QString& member, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(destination, path, interface, member);
        call.setArguments(arguments);
        return call;
    }

private:
    void sendOnce(QDBusMessage call, const QString& label, bool first, std::function<void(const QDBusMessage&)> then)
    {
        // Taken with the client should the test stop before every answer is in.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, s_callMs), &m_answers);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
            [this, call, label, first, then = std::move(then)](QDBusPendingCallWatcher* answered) mutable {
                answered->deleteLater();
                const QDBusMessage reply = answered->reply();
                if (first && metEndingServer(reply)) {
                    QDBusMessage again = message(
                        s_service, call.path(), call.interface(), call.member(), call.arguments());
                    sendOnce(std::move(again), label, false, std::move(then));
                    return;
                }
                --m_onTheirWay;
                if (metEndingServer(reply))
                    m_failed(label + QStringLiteral(": not served, also by the name: ") + reply.errorName() + u' '
                        + reply.errorMessage());
                for (const Reference& reference : referencesIn(reply))
                    m_handedOut.append({ label, reference });
                if (then)
                    then(reply);
            });
    }

    QString m_name;
    QDBusConnection m_bus;
    QObject m_answers;
    std::function<void(const QString&)> m_failed;
    int m_onTheirWay = 0;
    QList<std::pair<QString, Reference>> m_handedOut;
};

// A section made by the name, holding a value, attached under the root the client was handed, as a
// program seeds its section: the root takes it.
void attachSection(RoundClient& client, const Reference& root, int key, const QString& label,
    QMap<QString, QString>& written, const std::function<void(const QString&)>& fail)
{
    const QString entryInterface = QStringLiteral("org.qv.Automation.ConfigEntry");
    client.send(RoundClient::message(s_service, s_endpoint, QStringLiteral("org.qv.Automation1"),
                    QStringLiteral("Create"), { s_program, QStringLiteral("ConfigEntry") }),
        label + QStringLiteral(", a section made by the name"), [&, root, key, label, entryInterface, fail](const QDBusMessage& made) {
            const QList<Reference> sections = referencesIn(made);
            if (sections.isEmpty()) {
                fail(label + QStringLiteral(": no section made: ") + made.errorMessage());
                return;
            }
            const Reference section = sections.first();
            const QString name = QStringLiteral("S%1").arg(key);
            const QString value = QStringLiteral("section %1").arg(key);
            client.send(RoundClient::message(section.owner, section.path, entryInterface, QStringLiteral("SetName"),
                            { name, false }),
                label + QStringLiteral(", the section named"));
            client.send(RoundClient::message(section.owner, section.path, entryInterface, QStringLiteral("SetContent"),
                            { QVariant::fromValue(QDBusVariant(value)), QString(),
                                emptyValue(), emptyValue() }),
                label + QStringLiteral(", the section's value"));
            client.send(RoundClient::message(root.owner, root.path, entryInterface, QStringLiteral("SetContent"),
                            { QVariant::fromValue(QDBusVariant(referenceArgument(section))),
                                QStringLiteral("HandOut.Sections"), emptyValue(),
                                emptyValue() }),
                label + QStringLiteral(", the section attached"), [&, label, name, value, fail](const QDBusMessage& attached) {
                    if (attached.arguments().value(0).toBool() != true)
                        fail(label + QStringLiteral(": the root refused the section: ") + attached.errorMessage());
                    else
                        written.insert(QStringLiteral("HandOut.Sections.") + name, value);
                });
        });
}

TEST_F(ServerEndHandOutBusTest, EveryObjectHandedOutAsTheServerEndsBelongsToTheLiveServer)
{
    {
        RoundClient looker(QStringLiteral("looker"), [](const QString&) {});
        discover(looker.bus());
        // A server that never handed anything out ends only after its start grace: the looker holds
        // an object a moment, so that the server ends as it leaves.
        ASSERT_FALSE(m_classes.isEmpty());
        const QDBusMessage made = blockingCall(looker.bus(),
            RoundClient::message(s_service, s_endpoint, QStringLiteral("org.qv.Automation1"), QStringLiteral("Create"),
                { s_program, m_classes.first() }));
        ASSERT_EQ(referencesIn(made).size(), 1) << made.errorMessage().toStdString();
    }
    ASSERT_FALSE(m_classes.isEmpty());
    ASSERT_FALSE(m_members.empty());
    ASSERT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_endsWithinMs)) << "the first server did not end";
    const std::vector<Call> all = calls();
    const QStringList connectorClasses = m_classes.filter(QStringLiteral("Connector"));
    ASSERT_FALSE(connectorClasses.isEmpty());
    const QString connector = connectorClasses.first();
    const bool writesConfiguration = s_program == QLatin1String("QVConfig");

    QStringList failures;
    QMap<QString, QString> written; // reference below the root: the value written
    int handedOut = 0;
    const int rounds = qEnvironmentVariableIntValue("QV_HANDOUT_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QV_HANDOUT_ROUNDS")
        : 30;
    for (int round = 0; round < rounds && failures.size() < 20; ++round) {
        const auto fail = [&, round](const QString& failure) {
            failures.append(QStringLiteral("round %1: ").arg(round) + failure);
        };
        RoundClient holder(QStringLiteral("holder%1").arg(round), fail);
        RoundClient client(QStringLiteral("client%1").arg(round), fail);
        RoundClient starter(QStringLiteral("starter%1").arg(round), fail);
        ASSERT_TRUE(holder.bus().isConnected() && client.bus().isConnected() && starter.bus().isConnected());

        const QDBusMessage made = blockingCall(holder.bus(),
            RoundClient::message(s_service, s_endpoint, QStringLiteral("org.qv.Automation1"), QStringLiteral("Create"),
                { s_program, connector }));
        const QList<Reference> held = referencesIn(made);
        ASSERT_EQ(held.size(), 1) << round << ": " << made.errorMessage().toStdString();
        const QString oldOwner = held.first().owner;
        // The client's proxy looks the owner up while the holder still holds the server.
        ASSERT_EQ(nameOwner(), oldOwner)
            << round << ": the holder's server " << oldOwner.toStdString() << " is on the bus: "
            << QDBusConnection::sessionBus().interface()->isServiceRegistered(oldOwner).value();
        bool nameGone = false;
        QDBusServiceWatcher watcher(s_service, client.bus(), QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged,
            [&](const QString&, const QString& left, const QString&) { nameGone = nameGone || left == oldOwner; });

        int written0 = 0;
        const auto callEverything = [&](const QString& when) {
            for (const QString& destination : { oldOwner, s_service }) {
                const QString address = destination == s_service ? QStringLiteral("by the name") : QStringLiteral("by the owner");
                for (const Call& call : all) {
                    const QString label = QStringLiteral("%1, %2, %3").arg(when, address, call.label());
                    if (!call.member) {
                        client.send(RoundClient::message(destination, s_endpoint, QStringLiteral("org.qv.Automation1"),
                                        QStringLiteral("Create"), { s_program, call.createClass }),
                            label, [&, label, createClass = call.createClass](const QDBusMessage& reply) {
                                // A connector handed out takes a value, and a section made by the name
                                // is attached under its root, as a program seeds its section.
                                const QList<Reference> got = referencesIn(reply);
                                if (!writesConfiguration || createClass != connector || got.isEmpty())
                                    return;
                                const int key = ++written0 + round * 100000;
                                const Reference made = got.first();
                                client.send(RoundClient::message(made.owner, made.path,
                                                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                                { QString(), QStringLiteral("Cfg") }),
                                    label + QStringLiteral(", its root"), [&, label, key](const QDBusMessage& rootReply) {
                                        const QList<Reference> roots = referencesIn(rootReply);
                                        if (roots.isEmpty()) {
                                            fail(label + QStringLiteral(": no root: ") + rootReply.errorMessage());
                                            return;
                                        }
                                        const Reference root = roots.first();
                                        const QString value = QStringLiteral("value %1").arg(key);
                                        const QString reference = QStringLiteral("HandOut.V%1").arg(key);
                                        client.send(RoundClient::message(root.owner, root.path,
                                                        QStringLiteral("org.qv.Automation.ConfigEntry"),
                                                        QStringLiteral("SetContent"),
                                                        { QVariant::fromValue(QDBusVariant(value)),
                                                            reference, emptyValue(),
                                                            emptyValue() }),
                                            label + QStringLiteral(", a value written"),
                                            [&, label, value, reference, root, key](const QDBusMessage& set) {
                                                if (set.arguments().value(0).toBool() != true) {
                                                    fail(label + QStringLiteral(": the value was refused: ")
                                                        + set.errorMessage());
                                                    return;
                                                }
                                                written.insert(reference, value);
                                                attachSection(client, root, key, label, written, fail);
                                            });
                                    });
                            });
                        continue;
                    }
                    const Member& member = *call.member;
                    if (member.property) {
                        client.send(RoundClient::message(destination, member.path,
                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        { QString(), member.name }),
                            label);
                        continue;
                    }
                    // An object the member takes is one made by the name just before, as a
                    // script makes one and hands it on.
                    const QString takenClass = m_classes.contains(member.className) ? member.className : m_classes.first();
                    const auto callMember = [&, destination, label, member](const QList<Reference>& taken) {
                        QVariantList arguments;
                        for (const QString& type : member.inTypes) {
                            if (type == QLatin1String("(so)"))
                                arguments.append(referenceArgument(taken.value(0)));
                            else
                                arguments.append(plainArgument(type));
                        }
                        client.send(RoundClient::message(destination, member.path, s_classInterface + member.className,
                                        member.name, arguments),
                            label);
                    };
                    if (!member.inTypes.contains(QStringLiteral("(so)"))) {
                        callMember({});
                        continue;
                    }
                    client.send(RoundClient::message(s_service, s_endpoint, QStringLiteral("org.qv.Automation1"),
                                    QStringLiteral("Create"), { s_program, takenClass }),
                        label + QStringLiteral(", the object it takes"),
                        [callMember](const QDBusMessage& reply) { callMember(referencesIn(reply)); });
                }
            }
        };

        // Let go of as a client lets go: sent, not waited for. Each round calls at one moment, the
        // rounds taking the moments in turn: at once, and once the name has gone, at that moment and
        // 50, 150 and 400 ms after, as another client starts a new server.
        holder.bus().send(RoundClient::message(
            oldOwner, held.first().path, s_objectInterface, QStringLiteral("Release"), { 1 }));
        const int moment = round % 5;
        const auto startNewServer = [&] {
            starter.send(RoundClient::message(s_service, s_endpoint, QStringLiteral("org.qv.Automation1"),
                             QStringLiteral("Create"), { s_program, connector }),
                QStringLiteral("the new server's client"));
        };
        if (moment == 0) {
            callEverything(QStringLiteral("at once"));
            startNewServer();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return nameGone; }, s_endsWithinMs)) << round << ": the name stayed";
            startNewServer();
            const int laterMs = moment == 1 ? 0 : QList<int> { 50, 150, 400 }.at(moment - 2);
            if (laterMs > 0)
                QTest::qWait(laterMs);
            callEverything(laterMs == 0 ? QStringLiteral("as the name went") : QStringLiteral("%1 ms after").arg(laterMs));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client.onTheirWay() == 0 && starter.onTheirWay() == 0; }, 3 * s_callMs))
            << round << ": calls unanswered";

        // Each object of the program handed out belongs to the server that has the name, and answers.
        // An object of another program (the configuration's, handed on by the engine) is only called.
        const QString live = nameOwner();
        QStringList otherPrograms;
        for (const char* other : { "QVConfig", "QVErrorLog", "QVStowlet" }) {
            if (s_program != QLatin1String(other))
                otherPrograms.append(QDBusConnection::sessionBus()
                        .interface()
                        ->serviceOwner(QStringLiteral("org.qv.") + QLatin1String(other))
                        .value());
        }
        for (const RoundClient* receiver : { &client, &starter }) {
            for (const auto& [label, reference] : receiver->handedOut()) {
                ++handedOut;
                if (reference.owner != live && !otherPrograms.contains(reference.owner)) {
                    fail(label + QStringLiteral(": handed out by %1, while %2 has the name").arg(reference.owner, live));
                    continue;
                }
                const QDBusMessage typeName = blockingCall(client.bus(),
                    RoundClient::message(reference.owner, reference.path, s_objectInterface,
                        QStringLiteral("TypeName"), {}));
                if (typeName.type() != QDBusMessage::ReplyMessage)
                    fail(label + QStringLiteral(": what it handed out does not answer: ") + typeName.errorName());
            }
        }
        // The round's clients leave the bus: every server ends.
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !serverRunning(); }, s_endsWithinMs)) << "the last server did not end";
    EXPECT_GT(handedOut, rounds) << "too few objects were handed out for the test to say anything";

    if (writesConfiguration) {
        EXPECT_FALSE(written.isEmpty());
        RoundClient reader(QStringLiteral("reader"), [&](const QString& failure) { failures.append(failure); });
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const QDBusMessage got = blockingCall(reader.bus(),
                RoundClient::message(s_service, QStringLiteral("/org/qv/QVConfig/ConfigConnector/Cfg"),
                    QStringLiteral("org.qv.Automation.ConfigEntry"), QStringLiteral("GetContent"), { it.key() }));
            const QString value = got.arguments().value(0).value<QDBusVariant>().variant().toString();
            if (value != it.value())
                failures.append(QStringLiteral("%1 reads \"%2\" after every server ended, written \"%3\"")
                                    .arg(it.key(), value, it.value()));
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << handedOut << " objects handed out; failures:\n"
                                    << failures.join(u'\n').toStdString();
}

} // namespace
