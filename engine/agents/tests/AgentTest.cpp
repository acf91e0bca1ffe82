// The agent on a local configuration tree: every setting with its default and whether reading it
// makes its key, the engine-wide switches, the purge notice reset, numbering, the watched-folder
// and import lists on fresh and existing lists, the refused store shapes, and a rename followed by
// a lookup of the agent's stores.
#include "engine/agents/Agent.h"

#include "config/ConfigEntry.h"
#include "engine/core/Stowlet.h"
#include "engine/history/History.h"
#include "engine/periods/Period.h"
#include "engine/stores/AgentStore.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationCollection.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qv;

// Googletest finds PrintTo by argument-dependent lookup, so the overload has to stand in the
// namespace Qt's types are in. The macros open that namespace when Qt is built with one and expand
// to nothing otherwise. With it a failed list comparison prints as one joined line.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace {

const QString historyKey = QStringLiteral("Componants.Stowlet.History");
// The last part of the key is the agent's number: the index tests read 12 back from a key ending
// in ".Agents.12". Every key passed to entry(), typeOf(), content() and childNames() is taken
// relative to this node.
const QString agentKey = historyKey + QStringLiteral(".Agents.1");

using test::at;

// Fixture around one in-memory tree that two sides share: the agent works on it through
// ConfigClient, and the tests write and inspect it directly. A change on either side is therefore
// visible to the other without reloading. Tests that need a history call load() themselves, so
// they can add nodes to the tree first.
class AgentTest : public ::testing::Test
{
protected:
    // The member initialisers have run by now, so the root object already exists when the tree is
    // attached. Writing the Name makes the whole path down to Agents.1, which is the node that
    // load() turns into the first agent.
    AgentTest()
    {
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        tree->SetContent(QStringLiteral("Mail"), agentKey + QStringLiteral(".Name"));
    }
    ~AgentTest() override
    {
        // The history goes while the tree is still attached; detaching first would take the
        // configuration from under it. Tests that build their own Agent never fill this pointer,
        // hence the check.
        if (history)
            history->Delete();
        ConfigClient::detach();
    }

    // The history under the root, loaded from the tree; the first agent it holds.
    std::shared_ptr<Agent> load()
    {
        // A new history each time, read from whatever the tree holds at that moment. The parent is
        // set before the key, so the history can already reach the root when its key arrives. With
        // no agent in the tree, value(0) gives a null pointer, which is why some tests assert on
        // the result.
        history = std::make_shared<History>();
        history->setParent(root);
        history->setMyRoot(historyKey);
        return history->agentCollection()->objectsAs<Agent>().value(0);
    }

    // Looks the key up without the flag that creates it. A missing key comes back as a reference
    // that tests false, so checking whether a key exists does not itself make the key.
    ConfigEntryRef entry(const QString& key) const { return ConfigClient::root().Entry(agentKey + '.' + key); }
    // Separates two states that read alike through the agent: "(missing)" means there is no key,
    // while "Empty" means that the key exists without a value. The tests depend on that difference
    // to show which reads and writes make keys.
    QString typeOf(const QString& key) const
    {
        const ConfigEntryRef found = entry(key);
        return found ? found.ContentType() : QStringLiteral("(missing)");
    }
    // Reads the stored value past the agent, so a test can tell what was written from what a
    // getter answers. For the three switches these differ while the engine-wide one is on.
    QVariant content(const QString& key) const { return tree->GetContent(agentKey + '.' + key); }
    // The engine-wide key has the same name as the agent's own but lies directly below
    // "Componants.Stowlet", outside the history.
    void setEngineWide(const QString& key, bool value)
    {
        tree->SetContent(value, QStringLiteral("Componants.Stowlet.") + key);
    }
    // Names come in stored order, which matters because a freed automatic name can be reused at
    // the end. A missing list gives the same empty result as a list without entries; use typeOf()
    // to tell them apart.
    QStringList childNames(const QString& key) const
    {
        QStringList names;
        if (const ConfigEntryRef list = entry(key))
            for (const ConfigEntryRef& child : list.ConfigEntries())
                names.append(child.Name());
        return names;
    }

    // Declared first and so destroyed last: the log is still in place while the history, the root
    // and the tree are released.
    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<Stowlet> root = std::make_shared<Stowlet>();
    std::shared_ptr<History> history;
};

// ---- Settings ----

struct SettingCase
{
    // Relative to the agent's node, and also the trace text that names the failing case.
    const char* key;
    std::function<QVariant(Agent&)> read;
    // Null for a setting whose write is not part of this table; the loop then stops after the
    // first read.
    std::function<void(Agent&)> write; // stores `written`
    QVariant missing; // what a read of the missing key gives
    // Shows what a read does to a missing key: some getters leave it "Empty", others store their
    // default at once. StoreCount reads 0 and leaves "Empty", while RunPurgeAfterCount reads 24
    // and leaves an "Integer".
    const char* createdType; // the key's content type after that read
    QVariant written;
    const char* writtenType;
};

// The return type is deduced from the getter, so one helper serves strings, numbers, switches and
// dates. QVariant::fromValue keeps that exact type. The pointer is to a non-const method because
// these reads may create their key.
template <typename T> std::function<QVariant(Agent&)> reader(T (Agent::*get)())
{
    return [get](Agent& agent) { return QVariant::fromValue((agent.*get)()); };
}

// Each case goes from no key, to the default, to a written value, and back to the default by a
// direct write to the tree. One agent serves all cases, so no case may touch the key of a later
// one; the check for "(missing)" at the top of the loop would catch that.
TEST_F(AgentTest, EverySettingReadsItsDefaultMakesItsKeyAndStoresItsType)
{
    // A new date key holds the number 0, and the getter turns that into this zero date. Callers of
    // a date getter thus see "never" and "not yet made" as the same value.
    const QVariant zeroDate = QVariant::fromValue(AutomationDate {});
    const AutomationDate day = at(2024, 3, 1);
    const QList<SettingCase> cases {
        { "MonitorType", reader(&Agent::monitorType), [](Agent& a) { a.setMonitorType("Calendar"); }, QString(),
            "Empty", QStringLiteral("Calendar"), "String" },
        { "StoreFormat", reader(&Agent::storeFormat), [](Agent& a) { a.setStoreFormat("'@yyyy'"); }, QString(), "Empty",
            QStringLiteral("'@yyyy'"), "String" },
        { "StoreUnits", reader(&Agent::storeUnits), [](Agent& a) { a.setStoreUnits("Quarter"); }, QString(), "Empty",
            QStringLiteral("Quarter"), "String" },
        { "FileAfterUnits", reader(&Agent::fileAfterUnits), [](Agent& a) { a.setFileAfterUnits("Days"); }, QString(),
            "Empty", QStringLiteral("Days"), "String" },
        { "RunPurgeAfterUnits", reader(&Agent::runPurgeAfterUnits), [](Agent& a) { a.setRunPurgeAfterUnits("Weeks"); },
            QStringLiteral("Hours"), "String", QStringLiteral("Weeks"), "String" },
        { "RunPurgeAfterCount", reader(&Agent::runPurgeAfterCount), [](Agent& a) { a.setRunPurgeAfterCount(3); },
            qint16(24), "Integer", qint16(3), "Integer" },
        { "StoreBoundary", reader(&Agent::storeBoundary), [](Agent& a) { a.setStoreBoundary(2); }, qint16(0), "Empty",
            qint16(2), "Integer" },
        { "StoreCount", reader(&Agent::storeCount), [](Agent& a) { a.setStoreCount(6); }, qint16(0), "Empty", qint16(6),
            "Integer" },
        { "FileAfterCount", reader(&Agent::fileAfterCount), [](Agent& a) { a.setFileAfterCount(4); }, qint16(0),
            "Empty", qint16(4), "Integer" },
        { "RemovePeriod", reader(&Agent::removePeriod), [](Agent& a) { a.setRemovePeriod(30); }, qint16(0), "Empty",
            qint16(30), "Integer" },
        { "ImportDisabled", reader(&Agent::importDisabled), [](Agent& a) { a.setImportDisabled(true); }, false, "Empty",
            true, "Boolean" },
        { "FileDisabled", reader(&Agent::fileDisabled), [](Agent& a) { a.setFileDisabled(true); }, false, "Empty", true,
            "Boolean" },
        { "PurgeDisabled", reader(&Agent::purgeDisabled), [](Agent& a) { a.setPurgeDisabled(true); }, false, "Boolean",
            true, "Boolean" },
        { "SubFolders", reader(&Agent::subFolders), [](Agent& a) { a.setSubFolders(true); }, false, "Boolean", true,
            "Boolean" },
        // A new date key holds the Integer 0 until a date is stored.
        { "OldestItem", reader(&Agent::oldestItem), [day](Agent& a) { a.setOldestItem(day); }, zeroDate, "Integer",
            QVariant::fromValue(day), "Date" },
        { "ImportTime", reader(&Agent::importTime), [day](Agent& a) { a.setImportTime(day); }, zeroDate, "Integer",
            QVariant::fromValue(day), "Date" },
        { "LastFile", reader(&Agent::lastFile), [day](Agent& a) { a.setLastFile(day); }, zeroDate, "Integer",
            QVariant::fromValue(day), "Date" },
        { "LastPurge", reader(&Agent::lastPurge), [day](Agent& a) { a.setLastPurge(day); }, zeroDate, "Integer",
            QVariant::fromValue(day), "Date" },
        { "PurgeNotify", reader(&Agent::purgeNotify), nullptr, qint32(0), "Integer", QVariant(), nullptr },
    };
    const std::shared_ptr<Agent> agent = load();
    ASSERT_TRUE(agent);
    // Traced for RunPurgeAfterCount: the key is missing, the first read gives 24 and makes an
    // Integer, 3 is written and read back, then 24 is put straight into the tree and the agent
    // reads 24 again.
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(typeOf(key), QStringLiteral("(missing)"));
        EXPECT_EQ(c.read(*agent), c.missing);
        EXPECT_EQ(typeOf(key), QString::fromLatin1(c.createdType));
        // Only PurgeNotify has no write here. Writing it can change both the number stored and the
        // purge switch, which the last test of the file covers.
        if (!c.write)
            continue;
        c.write(*agent);
        EXPECT_EQ(c.read(*agent), c.written);
        EXPECT_EQ(typeOf(key), QString::fromLatin1(c.writtenType));
        // A change made by anyone else holds at the next read.
        entry(key).SetContent(c.missing);
        EXPECT_EQ(c.read(*agent), c.missing);
    }
    // Reading a key that does not exist yet is normal use and must not leave a line in the log.
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The agent is given a number that has no node. It must neither create the node nor fall back to
// keys at the top of the tree, where a setting name joined to an empty root key would end up.
TEST_F(AgentTest, WithoutItsNodeTheAgentMakesNothingAndReadsEmpty)
{
    Agent agent;
    agent.setMyRoot(historyKey + QStringLiteral(".Agents.9"));
    EXPECT_EQ(agent.myRoot(), QString());
    EXPECT_EQ(agent.storeCount(), 0);
    // Empty, not the default "Hours": the default belongs to a missing key below an existing node,
    // and here the node itself is missing.
    EXPECT_EQ(agent.runPurgeAfterUnits(), QString());
    agent.setStoreFormat(QStringLiteral("'@yyyy'"));
    EXPECT_FALSE(agent.AddFolder(QStringLiteral("\\\\Mailbox\\Inbox")));
    EXPECT_EQ(agent.index(), 0);
    // Nothing was made below the root.
    EXPECT_FALSE(ConfigClient::root().Entry(QStringLiteral("StoreCount")));
    EXPECT_FALSE(ConfigClient::root().Entry(QStringLiteral("Folders")));
    // Seven calls were made on the agent but only five lines are expected, so some of them stay
    // silent. A call that starts or stops logging changes this number.
    EXPECT_EQ(log->lines().count(), 5);
}

// ---- Engine-wide switches ----

struct SwitchCase
{
    // One name for two keys, the agent's own and the engine-wide one, with the getter and setter
    // of the agent that have to weigh both.
    const char* key;
    bool (Agent::*get)();
    void (Agent::*set)(bool);
};

const SwitchCase switches[] {
    { "FileDisabled", &Agent::fileDisabled, &Agent::setFileDisabled },
    { "ImportDisabled", &Agent::importDisabled, &Agent::setImportDisabled },
    { "PurgeDisabled", &Agent::purgeDisabled, &Agent::setPurgeDisabled },
};

// The value an agent answers is its own switch or the engine-wide one, whichever is on. The setter
// writes only while the engine-wide switch is off, so an agent's own choice survives a period in
// which the engine-wide one is on.
TEST_F(AgentTest, AnEngineWideSwitchOverridesTheAgentsAndKeepsItsKeyAlone)
{
    const std::shared_ptr<Agent> agent = load();
    for (const SwitchCase& c : switches) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        setEngineWide(key, true);
        EXPECT_TRUE(((*agent).*c.get)());
        // With the engine-wide switch on, the read ends before it reaches the agent's key. With it
        // off, the same read would make the key, as the settings table shows.
        EXPECT_EQ(typeOf(key), QStringLiteral("(missing)"));
        ((*agent).*c.set)(true);
        EXPECT_EQ(typeOf(key), QStringLiteral("(missing)"));

        // With the agent's key set, the engine-wide switch still holds and a let changes nothing.
        tree->SetContent(true, agentKey + '.' + key);
        ((*agent).*c.set)(false);
        // The setter was asked for False but the agent's key still holds the True put there
        // directly, so the request was dropped and not kept for later.
        EXPECT_EQ(content(key), QVariant(true));

        setEngineWide(key, false);
        // Still True, now from the agent's own key: turning the engine-wide switch off brings back
        // what the agent had stored. Only from here on does setting False reach the key.
        EXPECT_TRUE(((*agent).*c.get)());
        ((*agent).*c.set)(false);
        EXPECT_FALSE(((*agent).*c.get)());
        EXPECT_EQ(content(key), QVariant(false));
    }
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// The root makes its three keys with the same types as an agent makes its own: two stay "Empty",
// and PurgeDisabled is stored as a Boolean at once.
TEST_F(AgentTest, TheEngineWideSwitchesAreMadeAsTheRootReadsThem)
{
    load();
    EXPECT_FALSE(root->fileDisabled());
    EXPECT_FALSE(root->importDisabled());
    EXPECT_FALSE(root->purgeDisabled());
    // Unlike typeOf(), this does not check for a missing entry. The three reads through the root
    // have to come first, as they make the keys.
    const auto typeAt = [](const char* key) {
        return ConfigClient::root().Entry(QStringLiteral("Componants.Stowlet.") + key).ContentType();
    };
    EXPECT_EQ(typeAt("FileDisabled"), QStringLiteral("Empty"));
    EXPECT_EQ(typeAt("ImportDisabled"), QStringLiteral("Empty"));
    EXPECT_EQ(typeAt("PurgeDisabled"), QStringLiteral("Boolean"));
}

// The node exists but the agent has no parent, so the engine-wide switch cannot be looked up. The
// getter then answers False and the setter writes nothing, since neither can know whether the
// engine-wide switch is on.
TEST_F(AgentTest, WithoutItsHistoryASwitchReadsFalseAndIsNotWritten)
{
    Agent agent;
    agent.setMyRoot(agentKey);
    for (const SwitchCase& c : switches) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE((agent.*c.get)());
        (agent.*c.set)(true);
        EXPECT_EQ(typeOf(QString::fromLatin1(c.key)), QStringLiteral("(missing)"));
    }
    // One get and one set for each of the three switches: 3 x 2 = 6 lines.
    EXPECT_EQ(log->takeLines().count(), 6);
}

TEST_F(AgentTest, SwitchingPurgingBackOnResetsThePurgeNotice)
{
    const std::shared_ptr<Agent> agent = load();
    // Written straight into the tree, because setPurgeNotify(2) would store 0 and switch purging
    // off.
    tree->SetContent(qint32(2), agentKey + QStringLiteral(".PurgeNotify"));

    // The stored value again: nothing is written.
    agent->setPurgeDisabled(false);
    EXPECT_EQ(content(QStringLiteral("PurgeNotify")), QVariant(qint32(2)));
    // The key was missing before the call and holds False now, yet purging was not switched from
    // off to on, so the notice keeps its 2. Only a change from True to False resets it.
    EXPECT_EQ(content(QStringLiteral("PurgeDisabled")), QVariant(false));

    // Off: stored, the notice stays.
    agent->setPurgeDisabled(true);
    EXPECT_EQ(content(QStringLiteral("PurgeDisabled")), QVariant(true));
    EXPECT_EQ(agent->purgeNotify(), 2);

    // On again: the agent asks before its next purge.
    agent->setPurgeDisabled(false);
    EXPECT_EQ(content(QStringLiteral("PurgeDisabled")), QVariant(false));
    EXPECT_EQ(agent->purgeNotify(), 0);

    // Engine-wide off: nothing is written, the notice included.
    tree->SetContent(qint32(1), agentKey + QStringLiteral(".PurgeNotify"));
    tree->SetContent(true, agentKey + QStringLiteral(".PurgeDisabled"));
    setEngineWide(QStringLiteral("PurgeDisabled"), true);
    agent->setPurgeDisabled(false);
    // The same call would have reset the notice to 0 had the engine-wide switch been off: the
    // agent's own key is True and False was asked for. The notice of 1 shows that the refusal
    // comes before the reset.
    EXPECT_EQ(agent->purgeNotify(), 1);
    EXPECT_EQ(content(QStringLiteral("PurgeDisabled")), QVariant(true));
}

// ---- Links ----

TEST_F(AgentTest, TheIndexIsTheKeysNumberAndRenumbersTheNode)
{
    // A second agent with a gap in the numbering, so that number 2 is free to move to while number
    // 1 is taken.
    tree->SetContent(QStringLiteral("Sent"), historyKey + QStringLiteral(".Agents.12.Name"));
    load();
    // The collection is searched by the agent's number as text, not by its position: this agent is
    // the second one but is found under "12".
    const std::shared_ptr<Agent> agent
        = toHandle(history->agentCollection()->find(QStringLiteral("12"))).localAs<Agent>();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->index(), 12);

    agent->setIndex(12);
    EXPECT_EQ(agent->myRoot(), historyKey + QStringLiteral(".Agents.12"));
    // A number in use is passed over without a log line, as the empty log at the end shows.
    // Callers have to read the index back to learn whether the move took place.
    agent->setIndex(1); // the other agent's number
    EXPECT_EQ(agent->myRoot(), historyKey + QStringLiteral(".Agents.12"));

    // Moving to a free number renames the node itself, so the settings below it go along: the name
    // is still "Sent" and the old key is gone.
    agent->setIndex(2);
    EXPECT_EQ(agent->myRoot(), historyKey + QStringLiteral(".Agents.2"));
    EXPECT_EQ(agent->index(), 2);
    EXPECT_EQ(agent->name(), QStringLiteral("Sent"));
    EXPECT_FALSE(ConfigClient::root().Entry(historyKey + QStringLiteral(".Agents.12")));
    // The node kept its place among its siblings.
    QStringList numbers;
    for (const ConfigEntryRef& node :
        ConfigClient::root().Entry(historyKey + QStringLiteral(".Agents")).ConfigEntries())
        numbers.append(node.Name());
    EXPECT_EQ(numbers, (QStringList { "1", "2" }));

    // An agent that already has its key keeps it. This call changes nothing and logs nothing.
    agent->setMyRoot(historyKey + QStringLiteral(".Agents.7"));
    EXPECT_EQ(agent->myRoot(), historyKey + QStringLiteral(".Agents.2"));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// Goes through the handle that clients use, where members are reached by their name as text.
// Renaming a property or method of the agent would still compile but would break these calls.
TEST_F(AgentTest, TheHistoryLoadsAgentsAndClientsReachTheirSettings)
{
    const std::shared_ptr<Agent> agent = load();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->owner(), history);
    const ObjectHandle byName = history->Agent(QStringLiteral("Mail"));
    EXPECT_TRUE(byName.isSameObject(agent->handle()));
    EXPECT_EQ(history->agents().count(), 1);

    // The value is a qint16, the type that the StoreCount setter takes, and the read is expected
    // to give that type back.
    byName.let(QStringLiteral("StoreCount"), qint16(3));
    EXPECT_EQ(byName.get(QStringLiteral("StoreCount")), QVariant(qint16(3)));
    EXPECT_TRUE(byName.get(QStringLiteral("Parent")).value<ObjectHandle>().isSameObject(history->handle()));
    EXPECT_EQ(byName.call(QStringLiteral("AddFolder"), { QStringLiteral("\\\\Mailbox\\Inbox") }), QVariant(true));
    const ObjectHandle folders = byName.get(QStringLiteral("Folders")).value<ObjectHandle>();
    EXPECT_EQ(folders.get(QStringLiteral("Count")), QVariant(1));
    // Item counts from 1, as automation collections do, whereas the lists returned to C++ count
    // from 0.
    EXPECT_EQ(folders.call(QStringLiteral("Item"), { 1 }), QVariant(QStringLiteral("\\\\Mailbox\\Inbox")));

    byName.call(QStringLiteral("Delete"));
    // The agent object itself lives on, because the test still holds it; Delete only cuts its link
    // to the history. Code that keeps an agent must therefore expect a null owner.
    EXPECT_FALSE(agent->owner());
}

// ---- Watched folders ----

TEST_F(AgentTest, AddingToAFreshListMakesACollection)
{
    const std::shared_ptr<Agent> agent = load();
    EXPECT_TRUE(agent->AddFolder(QStringLiteral("\\\\Mailbox\\Inbox")));
    EXPECT_EQ(typeOf(QStringLiteral("Folders")), QStringLiteral("Collection"));
    // Entries get automatic names and hold the path as their content, so a folder is found by
    // comparing contents and never by key.
    EXPECT_EQ(childNames(QStringLiteral("Folders")), QStringList { QStringLiteral("New Entry") });
    EXPECT_EQ(typeOf(QStringLiteral("Folders.New Entry")), QStringLiteral("String"));

    // A list made as a collection with no entry yet, as another client may leave it.
    tree->SetContent(QStringLiteral("x"), agentKey + QStringLiteral(".Spare"));
    // The node is made after the history was loaded, so the test sets up an Agent for it by hand,
    // with parent and key.
    ConfigClient::root().Entry(historyKey + QStringLiteral(".Agents.2"), true);
    ConfigClient::root().Entry(historyKey + QStringLiteral(".Agents.2.Folders"), true, QStringLiteral("Collection"));
    Agent other;
    other.setParent(history);
    other.setMyRoot(historyKey + QStringLiteral(".Agents.2"));
    EXPECT_EQ(other.folders(), QStringList());
    EXPECT_FALSE(other.RemoveFolder(QStringLiteral("\\\\A")));
    EXPECT_TRUE(other.AddFolder(QStringLiteral("\\\\A")));
    EXPECT_EQ(other.folders(), QStringList { QStringLiteral("\\\\A") });
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentTest, WatchedFoldersAreAddedOnceAndRemovedByTheirPath)
{
    const std::shared_ptr<Agent> agent = load();
    const QString inbox = QStringLiteral("\\\\Mailbox\\Inbox");
    EXPECT_TRUE(agent->AddFolder(inbox));
    // Adding a listed path succeeds without a second entry. The comparison is exact, so the
    // spelling with INBOX counts as another path and is listed beside the first.
    EXPECT_TRUE(agent->AddFolder(inbox));
    EXPECT_TRUE(agent->AddFolder(QStringLiteral("\\\\Mailbox\\INBOX")));
    EXPECT_EQ(agent->folders(), (QStringList { inbox, QStringLiteral("\\\\Mailbox\\INBOX") }));
    EXPECT_EQ(childNames(QStringLiteral("Folders")), (QStringList { "New Entry", "New Entry(2)" }));

    // Removing the first and adding again: the free auto-name, at the end.
    EXPECT_TRUE(agent->RemoveFolder(inbox));
    EXPECT_FALSE(agent->RemoveFolder(inbox));
    EXPECT_TRUE(agent->AddFolder(QStringLiteral("\\\\Mailbox\\Sent")));
    // The first name became free with the removal and is used again, but the new entry goes to the
    // end. The order of the names says nothing about the order in which the paths were added.
    EXPECT_EQ(childNames(QStringLiteral("Folders")), (QStringList { "New Entry(2)", "New Entry" }));
    EXPECT_EQ(
        agent->folders(), (QStringList { QStringLiteral("\\\\Mailbox\\INBOX"), QStringLiteral("\\\\Mailbox\\Sent") }));

    // Removing every entry leaves an empty list, which takes a path again.
    EXPECT_TRUE(agent->RemoveFolder(QStringLiteral("\\\\Mailbox\\INBOX")));
    EXPECT_TRUE(agent->RemoveFolder(QStringLiteral("\\\\Mailbox\\Sent")));
    // Taking out the last entry changes the list from "Collection" to "Empty". Adding has to cope
    // with both forms, and with a missing key as well.
    EXPECT_EQ(typeOf(QStringLiteral("Folders")), QStringLiteral("Empty"));
    EXPECT_EQ(agent->folders(), QStringList());
    EXPECT_TRUE(agent->AddFolder(inbox));
    EXPECT_EQ(agent->folders(), QStringList { inbox });
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// Even a removal that finds nothing leaves the key behind, here as "Empty". The import list
// behaves differently and becomes a "Collection" in the same situation.
TEST_F(AgentTest, RemovingAFolderFromAMissingListMakesItEmpty)
{
    const std::shared_ptr<Agent> agent = load();
    EXPECT_FALSE(agent->RemoveFolder(QStringLiteral("\\\\A")));
    EXPECT_EQ(typeOf(QStringLiteral("Folders")), QStringLiteral("Empty"));
}

TEST_F(AgentTest, EveryEntryOfAPathGoesEvenWhenListedTwice)
{
    const std::shared_ptr<Agent> agent = load();
    // Entries made by hand, as another client may: the same path three times among others.
    const QStringList paths { "\\\\A", "\\\\B", "\\\\A", "\\\\A", "\\\\C" };
    const ConfigEntryRef folders = ConfigClient::root().Entry(agentKey + QStringLiteral(".Folders"), true);
    for (const QString& path : paths)
        folders.NewEntry(true, 0).SetContent(path);
    EXPECT_TRUE(agent->RemoveFolder(QStringLiteral("\\\\A")));
    EXPECT_EQ(agent->folders(), (QStringList { "\\\\B", "\\\\C" }));

    const ConfigEntryRef imports = ConfigClient::root().Entry(agentKey + QStringLiteral(".Imports"), true);
    // An import keeps its path in a child named FolderPath and not in the entry itself. No
    // Subfolders flag is written here, so the removal has to work without one.
    for (const QString& path : paths)
        imports.NewEntry(true, 0).SetContent(path, QStringLiteral("FolderPath"));
    EXPECT_TRUE(agent->RemoveImport(QStringLiteral("\\\\A")));
    EXPECT_EQ(agent->imports(), (QStringList { "\\\\B", "\\\\C" }));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// ---- One-shot imports ----

TEST_F(AgentTest, ImportsKeepTheirPathAndSubFolderFlag)
{
    const std::shared_ptr<Agent> agent = load();
    const QString archive = QStringLiteral("\\\\Old\\Archive");
    const QString notes = QStringLiteral("\\\\Old\\Notes");
    EXPECT_TRUE(agent->AddImport(archive, true));
    EXPECT_TRUE(agent->AddImport(notes, false));
    EXPECT_EQ(childNames(QStringLiteral("Imports")), (QStringList { "New Entry", "New Entry(2)" }));
    EXPECT_EQ(childNames(QStringLiteral("Imports.New Entry")), (QStringList { "FolderPath", "Subfolders" }));
    EXPECT_EQ(typeOf(QStringLiteral("Imports.New Entry.Subfolders")), QStringLiteral("Boolean"));
    EXPECT_EQ(agent->imports(), (QStringList { archive, notes }));

    // A listed path keeps its flag until it is set.
    EXPECT_TRUE(agent->AddImport(archive, false));
    // The second AddImport returned True although it dropped its False: the flag from the first
    // call stays. SetImportSubfolders is the way to change it.
    EXPECT_TRUE(agent->GetImportSubfolders(archive));
    EXPECT_TRUE(agent->SetImportSubfolders(archive, false));
    EXPECT_FALSE(agent->GetImportSubfolders(archive));
    EXPECT_FALSE(agent->GetImportSubfolders(notes));

    // A path not listed: nothing found, nothing written.
    EXPECT_FALSE(agent->GetImportSubfolders(QStringLiteral("\\\\Other")));
    EXPECT_FALSE(agent->SetImportSubfolders(QStringLiteral("\\\\Other"), true));
    EXPECT_EQ(childNames(QStringLiteral("Imports")).count(), 2);

    // An entry without its flag reads False; setting it makes the flag.
    entry(QStringLiteral("Imports.New Entry(2)")).Remove(QStringLiteral("Subfolders"));
    EXPECT_FALSE(agent->GetImportSubfolders(notes));
    EXPECT_TRUE(agent->SetImportSubfolders(notes, true));
    EXPECT_TRUE(agent->GetImportSubfolders(notes));

    EXPECT_TRUE(agent->RemoveImport(archive));
    EXPECT_FALSE(agent->RemoveImport(archive));
    EXPECT_TRUE(agent->RemoveImport(notes));
    EXPECT_EQ(typeOf(QStringLiteral("Imports")), QStringLiteral("Empty"));
    EXPECT_TRUE(agent->AddImport(notes, false));
    EXPECT_EQ(agent->imports(), QStringList { notes });
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentTest, RemovingAnImportFromAMissingListMakesACollection)
{
    const std::shared_ptr<Agent> agent = load();
    EXPECT_FALSE(agent->RemoveImport(QStringLiteral("\\\\A")));
    // A missing list is made as a "Collection" by the failed removal, and the next import is added
    // to it as usual.
    EXPECT_EQ(typeOf(QStringLiteral("Imports")), QStringLiteral("Collection"));
    EXPECT_FALSE(agent->GetImportSubfolders(QStringLiteral("\\\\A")));
    EXPECT_TRUE(agent->AddImport(QStringLiteral("\\\\A"), true));
    EXPECT_TRUE(agent->GetImportSubfolders(QStringLiteral("\\\\A")));
}

// ---- Store shape ----

TEST_F(AgentTest, OnlyWholeMonthsQuartersOrYearsOfAtLeastOneMakeAStore)
{
    const std::shared_ptr<Agent> agent = load();
    // A valid shape to start from, so that a refused value shows as these two staying as they are.
    agent->setStoreUnits(QStringLiteral("Month"));
    agent->setStoreCount(2);
    struct Refused
    {
        QString units;
        qint16 count;
    };
    // The units are compared exactly: "month" fails for its letter case and "Years" for its
    // plural. The counts cover zero, minus one and the lowest qint16. Each setter judges its own
    // value and logs its own line.
    for (const Refused& c :
        { Refused { "month", 0 }, Refused { "Week", -1 }, Refused { "", 0 }, Refused { "Years", -32768 } }) {
        SCOPED_TRACE(c.units.toStdString());
        agent->setStoreUnits(c.units);
        agent->setStoreCount(c.count);
        EXPECT_EQ(agent->storeUnits(), QStringLiteral("Month"));
        EXPECT_EQ(agent->storeCount(), 2);
        EXPECT_EQ(log->takeLines(),
            (QStringList { "Stowlet Agent.StoreUnits: Store units refused: " + c.units + " (0)",
                "Stowlet Agent.StoreCount: Store count refused: " + QString::number(c.count) + " (0)" }));
    }
    for (const char* units : { "Quarter", "Year", "Month" }) {
        agent->setStoreUnits(QString::fromLatin1(units));
        EXPECT_EQ(agent->storeUnits(), QString::fromLatin1(units));
    }
    // The smallest count that is taken, right next to the refused 0.
    agent->setStoreCount(1);
    EXPECT_EQ(agent->storeCount(), 1);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// ---- Rename ----

class AgentRenameTest : public AgentTest
{
protected:
    // The base constructor has made agent 1, "Mail", by now. A store's number is not its agent's
    // number: "Mail" is store 2 in the first period and store 1 in the second. Agents and stores
    // are linked by name only, so a rename has to search every period.
    AgentRenameTest()
    {
        tree->SetContent(QStringLiteral("Sent"), historyKey + QStringLiteral(".Agents.2.Name"));
        // Two periods; the first holds both agents' stores, the second only the first agent's.
        addAgentStore(1, 1, QStringLiteral("Sent"));
        addAgentStore(1, 2, QStringLiteral("Mail"));
        addAgentStore(2, 1, QStringLiteral("Mail"));
    }

    // Makes an agent store with one dated store below it, so that the rename tests can check that
    // the dated stores survive.
    void addAgentStore(int period, int number, const QString& folderName)
    {
        tree->SetContent(folderName, storeKey(period, number) + QStringLiteral(".FolderName"));
        tree->SetContent(
            QVariant::fromValue(at(2024, 1, 1)), storeKey(period, number) + QStringLiteral(".Stores.1.FirstEntry"));
        tree->SetContent(QStringLiteral("'@yyyy'"), storeKey(period, number) + QStringLiteral(".Stores.1.FolderFormat"));
    }
    static QString storeKey(int period, int number)
    {
        // For period 1 and store 2 this gives the history's key followed by
        // ".Periods.1.AgentStores.2".
        return historyKey + QStringLiteral(".Periods.%1.AgentStores.%2").arg(period).arg(number);
    }
    // The agent stores of a name, period by period, as the periods look them up.
    QStringList storesNamed(const QString& name) const
    {
        QStringList found;
        const ConfigEntryRef periods = ConfigClient::root().Entry(historyKey + QStringLiteral(".Periods"));
        for (const ConfigEntryRef& period : periods.ConfigEntries()) {
            for (const ConfigEntryRef& store : period.Entry(QStringLiteral("AgentStores")).ConfigEntries()) {
                // Names are compared with regard to letter case. The history's key and the dot
                // after it are cut from the result, which leaves short texts such as
                // "Periods.1.AgentStores.2" for the expectations.
                if (store.GetContent(QStringLiteral("FolderName")).toString() == name)
                    found.append(store.SubReference().mid(historyKey.size() + 1));
            }
        }
        return found;
    }
    QVariant previous(int period, int number) const
    {
        // An invalid QVariant means that no rename is waiting for this store's folder.
        return tree->GetContent(storeKey(period, number) + '.' + Agent::previousFolderNameKey);
    }
};

TEST_F(AgentRenameTest, RenamingAnAgentTakesItsStoresAlong)
{
    const std::shared_ptr<Agent> agent = load();
    agent->setName(QStringLiteral("Inbox"));
    EXPECT_EQ(agent->name(), QStringLiteral("Inbox"));
    EXPECT_EQ(
        storesNamed(QStringLiteral("Inbox")), (QStringList { "Periods.1.AgentStores.2", "Periods.2.AgentStores.1" }));
    EXPECT_EQ(storesNamed(QStringLiteral("Mail")), QStringList());
    EXPECT_EQ(storesNamed(QStringLiteral("Sent")), QStringList { "Periods.1.AgentStores.1" });
    // Their dated stores stay with them; the folders still bear the old name until opened.
    EXPECT_TRUE(ConfigClient::root().Entry(storeKey(1, 2) + QStringLiteral(".Stores.1")));
    EXPECT_EQ(previous(1, 2), QVariant(QStringLiteral("Mail")));
    EXPECT_EQ(previous(2, 1), QVariant(QStringLiteral("Mail")));
    // The other agent's store in the same period must not be marked: only stores bearing the old
    // name are touched.
    EXPECT_EQ(previous(1, 1), QVariant());

    // Renamed again before the folders were: the folders' name is still the first one.
    agent->setName(QStringLiteral("Received"));
    EXPECT_EQ(storesNamed(QStringLiteral("Received")).count(), 2);
    // "Mail" and not "Inbox": the folder was never opened in between, so it still bears its first
    // name. Overwriting the key on the second rename would lose the only name under which the
    // folder can be found.
    EXPECT_EQ(previous(1, 2), QVariant(QStringLiteral("Mail")));

    // Back to the folders' own name: nothing is left to rename.
    agent->setName(QStringLiteral("Mail"));
    EXPECT_EQ(storesNamed(QStringLiteral("Mail")).count(), 2);
    // The key is removed, not blanked, once the new name equals the one the folder bears.
    EXPECT_FALSE(ConfigClient::root().Entry(storeKey(1, 2) + '.' + Agent::previousFolderNameKey));
    EXPECT_TRUE(log->takeLines().isEmpty());
}

TEST_F(AgentRenameTest, AStoreNameTakenInAPeriodIsLeftThereAndLogged)
{
    // The "Sent" store of the first period is left from an agent since renamed.
    tree->SetContent(QStringLiteral("Outbox"), historyKey + QStringLiteral(".Agents.2.Name"));
    // Agent 2 has been renamed in the tree before loading. Otherwise "Sent" would be refused as
    // another agent's name and no store would be looked at.
    const std::shared_ptr<Agent> agent = load();
    agent->setName(QStringLiteral("Sent"));
    EXPECT_EQ(agent->name(), QStringLiteral("Sent"));
    // The first period already has a "Sent" store: the agent's store there keeps its name.
    EXPECT_EQ(storesNamed(QStringLiteral("Mail")), QStringList { "Periods.1.AgentStores.2" });
    // The clash is settled period by period. In the first, store 1 keeps "Sent" and the agent's
    // store 2 stays "Mail"; in the second, where the name is free, the agent's store is renamed.
    // The agent itself takes the new name either way.
    EXPECT_EQ(
        storesNamed(QStringLiteral("Sent")), (QStringList { "Periods.1.AgentStores.1", "Periods.2.AgentStores.1" }));
    // The key in the line is that of the store holding the name, number 1, and not that of the
    // agent's own store, number 2.
    EXPECT_EQ(log->takeLines(),
        QStringList { "Stowlet Agent.Name: Agent store not renamed, the name is taken: " + storeKey(1, 1) + " (0)" });
}

TEST_F(AgentRenameTest, WritingTheSameNameLeavesTheStores)
{
    const std::shared_ptr<Agent> agent = load();
    agent->setName(QStringLiteral("Mail"));
    // No previous name is recorded, so nothing is marked for renaming when old and new are equal.
    EXPECT_EQ(previous(1, 2), QVariant());
    EXPECT_EQ(storesNamed(QStringLiteral("Mail")).count(), 2);
    EXPECT_TRUE(log->takeLines().isEmpty());
}

// Names that can never work are refused with one clear line each, the stored name kept: empty or
// blank, another agent's (exactly or but for letter case: both would need a second folder of that
// name in a period store), a folder separator, a line break, and more than a folder name holds. A
// new case of the agent's own name is taken.
TEST_F(AgentRenameTest, ANameThatCanNeverWorkIsRefused)
{
    const std::shared_ptr<Agent> agent = load();
    // The cases about "Sent" need the second agent to be loaded; without it those names would be
    // free.
    ASSERT_EQ(history->agentCollection()->Count(), 2);
    // 255 + 45 = 300 characters, well past the limit. The log line is expected to quote only the
    // first 80 of them, followed by three dots.
    const QString tooLong(Agent::maxNameLength + 45, u'n');
    const struct
    {
        QString name;
        // The part of the log line after "Agent name refused, ". A line break in the name is
        // expected there as a question mark, which keeps the entry on one line.
        QString line;
    } refused[] = {
        { QString(), "a name cannot be empty or only blanks" },
        { QStringLiteral("   "), "a name cannot be empty or only blanks" },
        { QStringLiteral("Sent"), "another agent has that name: Sent" },
        { QStringLiteral("sent"), "it differs only in letter case from the agent Sent: sent" },
        { QStringLiteral("SENT"), "it differs only in letter case from the agent Sent: SENT" },
        { QStringLiteral("Mail\\Old"), "a name cannot hold \\ or /: Mail\\Old" },
        { QStringLiteral("Mail/Old"), "a name cannot hold \\ or /: Mail/Old" },
        { QStringLiteral("Mail\nOld"), "a name cannot hold a line break or another control character: Mail?Old" },
        { tooLong, QStringLiteral("a name can have at most 255 characters: ") + QString(80, u'n') + QStringLiteral("...") },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        agent->setName(c.name);
        EXPECT_EQ(agent->name(), QStringLiteral("Mail"));
        EXPECT_EQ(log->takeLines(), QStringList { "Stowlet Agent.Name: Agent name refused, " + c.line + " (0)" });
    }
    // After all the refusals both stores still bear the agent's name: the check comes before any
    // store is renamed.
    EXPECT_EQ(storesNamed(QStringLiteral("Mail")).count(), 2);
    // Exactly the maximum length is still taken, so the limit is inclusive.
    const QString longest(Agent::maxNameLength, u'n');
    agent->setName(longest);
    EXPECT_EQ(agent->name(), longest);
    agent->setName(QStringLiteral("MAIL"));
    EXPECT_EQ(agent->name(), QStringLiteral("MAIL"));
}

} // namespace

TEST_F(AgentTest, DontPurgeSwitchesPurgingOffAndLeavesTheAgentAsking)
{
    const struct
    {
        // The number passed in, the number kept and the resulting switch. A 2 is not kept: it
        // turns purging off and leaves 0, so the agent asks again once purging is switched back
        // on.
        qint32 written;
        qint32 stored;
        bool disabled;
    } cases[] = { { 0, 0, false }, { 1, 1, false }, { 2, 0, true } };
    for (const auto& c : cases) {
        const std::shared_ptr<Agent> agent = load();
        // The tree outlives each turn, so the switch is put back to False. The notice is not
        // reset: the third turn starts with the 1 of the second, and its expected 0 can therefore
        // only come from the write.
        tree->SetContent(false, agentKey + QStringLiteral(".PurgeDisabled"));
        agent->setPurgeNotify(c.written);
        EXPECT_EQ(agent->purgeNotify(), c.stored) << c.written;
        EXPECT_EQ(agent->purgeDisabled(), c.disabled) << c.written;
        // Each turn loads its own history and ends it here. The fixture's destructor calls Delete
        // once more on the last one, so Delete has to bear a second call.
        history->Delete();
    }
}
