// Every member the engine serves that only reads, asked while another program holds a store file:
// the mailbox exclusively, a read of the mailbox that a mail client's commit waits behind, or an
// archive store file exclusively. Between runs each answer is the one given beside a hold that lets
// everyone read (so that a member telling whether the file is held answers alike), or a failure its
// caller sees, within about a second, and the error log stays silent; during a run beside the hold
// each answer still comes within about a second. The members are the engine's own: every property
// and every method without the Changes mark of one object of each class reached from the root, as
// each object's introspection lists them, so that a member added later is asked too. A method that
// needs arguments is asked without them and fails for its caller alike with and without the hold.
#include "engine/agents/tests/RunCallsFixture.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "tests/support/IntrospectedMembers.h"

#include <QDBusMessage>

using namespace qv;
using namespace qv::test;

namespace {

enum class Hold { MailboxExclusive, MailboxReadWithWriterWaiting, ArchiveStoreExclusive };

struct HoldCase
{
    Hold hold;
    const char* name;
};

// What another program holds while it lives.
class HeldFile
{
public:
    HeldFile(Hold hold, const QString& mailbox, const QString& archiveStore)
    {
        if (hold == Hold::MailboxReadWithWriterWaiting) {
            m_held = std::make_unique<OtherStoreProgram>(QStringLiteral("read"), mailbox);
            // A mail client that writes every 100 ms and waits as long as the read lasts: its commit
            // waits behind the read, shutting every new reader out.
            m_writer = OtherProgram::writing(mailbox, 120000, 100);
            QTest::qWait(300);
        } else {
            // The exclusive lock taken at once, the file left as it was (its size included).
            m_held = std::make_unique<OtherStoreProgram>(
                QStringLiteral("lock-exclusive"), hold == Hold::ArchiveStoreExclusive ? archiveStore : mailbox);
        }
        EXPECT_TRUE(m_held->isReady());
    }
    ~HeldFile()
    {
        m_held.reset();
        if (m_writer)
            m_writer->stop();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    std::unique_ptr<OtherStoreProgram> m_held;
    std::unique_ptr<OtherProgram> m_writer;
};

// One member of one object, asked without arguments.
struct Member
{
    ObjectHandle object;
    QString className;
    QString name;
    bool property = false;

    std::string label() const { return QString(className + QLatin1Char('.') + name).toStdString(); }
};

struct Answer
{
    QVariant value;
    QString failure;
    qint64 tookMs = 0;
    bool failed() const { return !failure.isNull(); }
};

// Whether two answers are the same value; an object counts by whether there is one.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<ObjectHandle>())
        return a.value<ObjectHandle>().isNull() == b.value<ObjectHandle>().isNull();
    if (a.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameValue(left.at(i), right.at(i)))
                return false;
        }
        return true;
    }
    return a == b;
}

std::string describe(const Answer& answer)
{
    if (answer.failed())
        return "failed: " + answer.failure.toStdString();
    const QVariant& value = answer.value;
    if (value.metaType() == QMetaType::fromType<AutomationDate>())
        return "date " + std::to_string(value.value<AutomationDate>().days);
    if (value.metaType() == QMetaType::fromType<ObjectHandle>())
        return value.value<ObjectHandle>().isNull() ? "no object" : "an object";
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return "a list of " + std::to_string(value.toList().size());
    return std::string(value.typeName() ? value.typeName() : "empty") + " " + value.toString().toStdString();
}

class ServedReadsBusTest : public RunCallsFixture, public ::testing::WithParamInterface<HoldCase>
{
protected:
    // The engine answers within a second; a loaded machine stretches that, but not to the seconds
    // that several waits of half a second each come to.
    static constexpr qint64 answeredWithinMs = 2500;

    static Answer ask(const Member& member)
    {
        Answer answer;
        const qint64 asked = nowMs();
        try {
            answer.value = member.property ? member.object.get(member.name) : member.object.call(member.name);
        } catch (const std::exception& failure) {
            answer.failure = QString::fromUtf8(failure.what());
        }
        answer.tookMs = nowMs() - asked;
        return answer;
    }

    static QList<Answer> askAll(const QList<Member>& members)
    {
        QList<Answer> answers;
        for (const Member& member : members)
            answers.append(ask(member));
        return answers;
    }

    static IntrospectedMembers introspect(const ObjectHandle& object, const QString& className)
    {
        const std::shared_ptr<RemoteObject>& remote = object.remote();
        EXPECT_TRUE(remote);
        if (!remote)
            return {};
        const QDBusMessage reply = AutomationBus::instance().connection().call(
            QDBusMessage::createMethodCall(remote->owner(), remote->path(),
                QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")),
            QDBus::Block, waitMsecs);
        const IntrospectedMembers members = IntrospectedMembers::of(
            reply.arguments().value(0).toString(), QStringLiteral("org.qv.Automation.") + className);
        EXPECT_TRUE(members.parsed) << className.toStdString();
        return members;
    }

    // The objects an answer hands out.
    static void collectObjects(const QVariant& value, QList<ObjectHandle>& found)
    {
        if (value.metaType() == QMetaType::fromType<ObjectHandle>()) {
            const ObjectHandle object = value.value<ObjectHandle>();
            if (!object.isNull() && object.remote())
                found.append(object);
        } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
            for (const QVariant& item : value.toList())
                collectObjects(item, found);
        }
    }

    // Every property and every method that changes nothing, of one object of each class that the
    // root leads to through such members' answers (every object reached is followed).
    QList<Member> servedReads() const
    {
        constexpr int mostObjects = 200;
        QList<Member> members;
        QSet<QString> classes;
        QSet<QString> visited;
        QList<ObjectHandle> toVisit { m_engine.handle() };
        while (!toVisit.isEmpty() && visited.size() < mostObjects) {
            const ObjectHandle object = toVisit.takeFirst();
            const QString path = object.remote()->owner() + object.remote()->path();
            if (visited.contains(path))
                continue;
            visited.insert(path);
            const QString className = object.typeName();
            const IntrospectedMembers served = introspect(object, className);
            QList<Member> own;
            for (const QString& property : served.properties)
                own.append({ object, className, property, true });
            for (const QString& method : served.methods) {
                if (!served.changing.contains(method))
                    own.append({ object, className, method, false });
            }
            for (const Member& member : own)
                collectObjects(ask(member).value, toVisit);
            if (!classes.contains(className))
                members += own;
            classes.insert(className);
        }
        EXPECT_LT(visited.size(), mostObjects) << "the objects reached go on and on";
        return members;
    }

    // A mail folder at the top of the mailbox with `count` mails received in 2024; answers its path.
    static QString addMailFolder(const QString& name, int count)
    {
        const ProfileSession profile;
        const auto folder = profile.mailbox()->folders()->add(name, outlook::NameSpace::FolderInbox);
        fillWithMail(folder, count);
        return folder->folderPath();
    }

    // The longest an answer took, and whose it was.
    static std::string longest(const QList<Member>& members, const QList<Answer>& answers)
    {
        qsizetype at = 0;
        for (qsizetype i = 1; i < answers.size(); ++i) {
            if (answers[i].tookMs > answers[at].tookMs)
                at = i;
        }
        return answers.isEmpty() ? std::string() : members[at].label() + " " + std::to_string(answers[at].tookMs) + " ms";
    }

    // New mails received in 2024, which the next run files into the archive store that holds that
    // year.
    static void addMail(const QString& folderPath, int count)
    {
        const ProfileSession profile;
        fillWithMail(profile.mailbox()->folders()->item(folderPath.section(QLatin1Char('\\'), -1)), count);
    }

    bool runUnderWay() const { return m_ticksEnded < m_ticksStarted; }
};

TEST_P(ServedReadsBusTest, EachReadIsTrueOrFailsWithinASecondBesideAnotherProgramsHold)
{
    const HoldCase c = GetParam();
    constexpr int bulkItems = 200;
    const QString bulk = addBulkMailFolder(bulkItems);
    // A few more watched folders: a member that reads each in turn meets the lock once for each.
    QStringList watched { bulk };
    for (int i = 1; i <= 9; ++i)
        watched.append(addMailFolder(QStringLiteral("Watched %1").arg(i), 5));
    startEngine([&](const ObjectHandle& agent) {
        for (const QString& folder : watched)
            ASSERT_TRUE(agent.call(QStringLiteral("AddFolder"), { folder }).toBool());
    });
    ASSERT_TRUE(firstRun());
    ASSERT_GE(archived(), bulkItems);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runUnderWay(); }, waitMsecs));
    const QString mailbox = mailboxFile();
    const QString archiveStore = largestArchiveStore();
    ASSERT_FALSE(archiveStore.isEmpty());

    const QList<Member> members = servedReads();
    QSet<QString> classes;
    for (const Member& member : members)
        classes.insert(member.className);
    RecordProperty("members asked", std::to_string(members.size()));
    RecordProperty("classes", QStringList(classes.values()).join(u' ').toStdString());
    for (const char* served : { "Stowlet", "History", "Period", "AgentStore", "Store", "Agent", "Monitor" })
        EXPECT_TRUE(classes.contains(QLatin1String(served))) << served << " was not reached";

    // What each member answers beside a hold that lets everyone read (a read of the same file held
    // by the other program), so that a member that tells whether the file is held answers alike;
    // twice, a second apart: one whose answer moves between the two (a time, say) is held to the
    // kind of its answer.
    QList<Answer> unheld;
    QList<Answer> again;
    {
        const OtherStoreProgram reading(
            QStringLiteral("read"), c.hold == Hold::ArchiveStoreExclusive ? archiveStore : mailbox);
        ASSERT_TRUE(reading.isReady());
        unheld = askAll(members);
        QTest::qWait(1100);
        again = askAll(members);
    }
    QList<bool> moving;
    for (qsizetype i = 0; i < members.size(); ++i) {
        moving.append(unheld[i].failed() != again[i].failed()
            || (!unheld[i].failed() && !sameValue(unheld[i].value, again[i].value)));
    }

    const qsizetype logBefore = logText().size();
    {
        SCOPED_TRACE("between runs");
        const HeldFile held(c.hold, mailbox, archiveStore);
        const QList<Answer> answers = askAll(members);
        int failures = 0;
        for (qsizetype i = 0; i < members.size(); ++i) {
            const Answer& answer = answers[i];
            EXPECT_LT(answer.tookMs, answeredWithinMs) << members[i].label() << " took that long";
            if (answer.failed()) {
                ++failures;
                continue;
            }
            if (unheld[i].failed()) {
                ADD_FAILURE() << members[i].label() << " answered " << describe(answer) << " but without the hold "
                              << describe(unheld[i]);
            } else if (moving[i]) {
                EXPECT_EQ(answer.value.metaType(), unheld[i].value.metaType()) << members[i].label();
            } else {
                EXPECT_TRUE(sameValue(answer.value, unheld[i].value))
                    << members[i].label() << " answered " << describe(answer) << ", without the hold "
                    << describe(unheld[i]);
            }
        }
        RecordProperty("failed between runs", std::to_string(failures));
        RecordProperty("longest between runs", longest(members, answers));
    }
    // An answer given is true and a failure is told to the caller: nothing of it is the log's.
    QTest::qWait(500);
    const QString logged = logText().mid(logBefore);
    EXPECT_TRUE(logged.isEmpty()) << "logged between runs:\n" << logged.toStdString();

    {
        SCOPED_TRACE("during a run");
        // Mail for the run to file into the held archive store, or to read from the held mailbox.
        addMail(bulk, 20);
        const HeldFile held(c.hold, mailbox, archiveStore);
        m_agent.let(QStringLiteral("LastFile"), QVariant::fromValue(AutomationDate {}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return runUnderWay(); }, waitMsecs));
        QTest::qWait(500);
        const QList<Answer> answers = askAll(members);
        for (qsizetype i = 0; i < members.size(); ++i)
            EXPECT_LT(answers[i].tookMs, answeredWithinMs) << members[i].label() << " took that long";
        RecordProperty("longest during a run", longest(members, answers));
        RecordProperty("run under way after the calls", runUnderWay() ? "yes" : "no");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runUnderWay(); }, waitMsecs));
}

INSTANTIATE_TEST_SUITE_P(, ServedReadsBusTest,
    ::testing::Values(HoldCase { Hold::MailboxExclusive, "MailboxHeldExclusively" },
        HoldCase { Hold::MailboxReadWithWriterWaiting, "MailboxReadWithAWriterWaiting" },
        HoldCase { Hold::ArchiveStoreExclusive, "ArchiveStoreHeldExclusively" }),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

} // namespace
