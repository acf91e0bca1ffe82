#pragma once

#include "config/ConfigEntry.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/tests/StowletStampNames.h"
#include "engine/stores/AgentStoreOwner.h"
#include "engine/stores/AgentStore.h"
#include "engine/stores/Store.h"
#include "interfaces/ConfigClient.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

namespace qv::test {

// The period above the agent stores under test: a store file of its own as its top folder, a span,
// one agent of a settable type and store settings, the archive's reference date, the agent stores
// of the "archive" that the agent's recurring items are gathered from, and the test's session.
class StandInPeriod : public AgentStoreOwner
{
public:
    std::shared_ptr<outlook::Folder> storeFolder(RunMemo*) override { return top; }
    AutomationDate firstEntry() override { return first; }
    AutomationDate lastEntry() override { return last; }
    QString agentTypeName(const QString& agentName) override { return agentName == agent ? agentType : QString(); }
    std::optional<StoreRule> storeRule(const QString& agentName) override
    {
        return agentName == agent ? std::optional<StoreRule>(rule) : std::nullopt;
    }
    AutomationDate periodReferenceDate() override { return reference; }
    std::optional<Items> agentRecurences(const QString& agentName, const QString& typeName) override
    {
        ++gatherings;
        askedAgents << agentName;
        if (failGathering)
            return std::nullopt;
        Items found;
        for (const auto& weak : archive) {
            const auto agentStore = weak.lock();
            if (!agentStore || agentStore->folderName() != agentName)
                continue;
            found += typeName == QLatin1String("AppointmentItem")
                ? agentStore->extendedRecurences(ItemFamily::Appointment)
                : agentStore->extendedRecurences(ItemFamily::Task);
        }
        return found;
    }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return session; }
    ObjectHandle automationHandle() override { return {}; }

    std::shared_ptr<outlook::Folder> top;
    std::shared_ptr<outlook::NameSpace> session;
    AutomationDate first = at(2004, 1, 1);
    AutomationDate last = at(2004, 12, 31, 23, 59, 59);
    QString agent = QStringLiteral("Contacts agent");
    QString agentType = QStringLiteral("Contacts");
    StoreRule rule { QStringLiteral("Year"), 1, QStringLiteral("'@yyyy'") };
    AutomationDate reference = at(2004, 1, 1);
    QList<std::weak_ptr<AgentStore>> archive;
    bool failGathering = false;
    int gatherings = 0;
    QStringList askedAgents;
};

inline QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// A configuration tree, an error log, a session with a period store attached and the agent store
// "<period>.AgentStores.1" of the stand-in period's agent.
class StoresFixture : public OutlookFixture
{
protected:
    static inline const QString agentStoreKey = QStringLiteral("Componants.Stowlet.History.Periods.1.AgentStores.1");

    void SetUp() override
    {
        OutlookFixture::SetUp();
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        test::useStowletStampNames();
        period->top = attach(QStringLiteral("period.pst"));
        period->session = m_session;
    }
    void TearDown() override
    {
        for (const auto& agentStore : agentStores)
            agentStore->Delete();
        EngineProcessValues::reset();
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    QString key(const QString& below) const { return agentStoreKey + QLatin1Char('.') + below; }
    ConfigEntryRef entry(const QString& below) const { return ConfigClient::root().Entry(key(below)); }

    std::shared_ptr<AgentStore> agentStore()
    {
        auto made = std::make_shared<AgentStore>();
        made->setParent(period);
        made->setMyRoot(agentStoreKey);
        if (made->folderName().isEmpty())
            made->setFolderName(period->agent);
        agentStores.append(made);
        return made;
    }

    // A store of the agent store, numbered, spanning one year, named "yyyy".
    std::shared_ptr<Store> yearStore(const std::shared_ptr<AgentStore>& owner, int number, int year)
    {
        auto made = std::make_shared<Store>();
        made->setParent(owner);
        made->setMyRoot(agentStoreKey + QStringLiteral(".Stores.") + QString::number(number));
        made->setFirstEntry(at(year, 1, 1));
        made->setLastEntry(at(year, 12, 31, 23, 59, 59));
        made->setFolderFormat(QStringLiteral("'@yyyy'"));
        return made;
    }

    // A saved item of the kind in the folder, created at the given time.
    std::shared_ptr<outlook::Item> item(const std::shared_ptr<outlook::Folder>& folder, const QString& typeName,
        const QString& subject, const QDateTime& created)
    {
        auto made = outlook::Item::create(typeName);
        made->attachToFolder(folder->store(), folder->folderId());
        made->setSubject(subject);
        made->save();
        made->overrideTimes(created, created.addSecs(60));
        return made;
    }

    // The copy of an item filed into a store's folder, as the add operations leave it.
    std::shared_ptr<outlook::Item> archive(const std::shared_ptr<outlook::Item>& source, Store& store)
    {
        auto copy = source->copy();
        copy->move(store.folder());
        return copy;
    }

    ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<StandInPeriod> period = std::make_shared<StandInPeriod>();
    QList<std::shared_ptr<AgentStore>> agentStores;
};

} // namespace qv::test
