// The engine's boot file as it ships: it loads whole, and its agent templates hold the agent
// settings under their own key names and content types, with values the engine can work with.
#include "config/ConfigEntry.h"
#include "archiveutils/ArchiveUtils.h"
#include "engine/core/EngineUtils.h"
#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/PeriodArithmetic.h"
#include "engine/core/tests/EngineTestEnvironment.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

class StowletBootConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(section->LoadFromFile(QStringLiteral(QV_STOWLET_BOOT_FILE)));
        ASSERT_EQ(section->lastLoadDropped(), 0);
    }

    std::shared_ptr<ConfigEntry> entry(const QString& reference) const { return section->findEntry(reference); }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> section = ConfigEntry::make();
};

// The template of a new agent from the control panel: a name, no folder type yet ("Unknown", so
// that its first folder gives it one), a schedule and a store shape the engine takes.
TEST_F(StowletBootConfigTest, TheDefaultTemplateIsAnAgentWithoutAType)
{
    EXPECT_EQ(section->Name(), QStringLiteral("Stowlet"));
    const auto defaults = entry(QStringLiteral("Defaults.Agents.Default"));
    ASSERT_TRUE(defaults);
    const auto content = [&](const char* key) { return defaults->GetContent(QString::fromLatin1(key)); };
    EXPECT_FALSE(content("Name").toString().isEmpty());
    EXPECT_EQ(content("MonitorType").toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(content("StoreUnits").toString(), QStringLiteral("Month"));
    EXPECT_EQ(content("StoreCount").toInt(), 1);
    EXPECT_EQ(content("FileAfterUnits").toString(), QStringLiteral("Hours"));
    EXPECT_GT(content("FileAfterCount").toInt(), 0);
    EXPECT_FALSE(content("StoreFormat").toString().isEmpty());
}

// One template per agent the quick setup makes, each a complete agent of its folder type.
TEST_F(StowletBootConfigTest, EachQuickSetupTemplateHoldsTheSettingsOfItsAgent)
{
    test::PinnedLocale locale("en_GB");
    const struct
    {
        const char* name;
        const char* monitorType;
        const char* storeName; // the dated store's folder name for 15 May 2024
    } templates[] = {
        { "Received Emails", "Mail and Post", "May" },
        { "Sent Emails", "Mail and Post", "May" },
        { "Calendar", "Calendar", "2024" },
        { "Tasks", "Tasks", "2024" },
        { "Notes", "Notes", "2024" },
        { "Contacts", "Contacts", "2024" },
    };
    // The keys and content types of the agent's own settings.
    const struct
    {
        const char* key;
        const char* contentType;
    } keys[] = {
        { "Name", "String" },
        { "MonitorType", "String" },
        { "StoreUnits", "String" },
        { "StoreCount", "Integer" },
        { "StoreFormat", "String" },
        { "FileAfterCount", "Integer" },
        { "FileAfterUnits", "String" },
        { "SubFolders", "Boolean" },
        { "PurgeDisabled", "Boolean" },
        { "RemovePeriod", "Integer" },
        { "RunPurgeAfterCount", "Integer" },
        { "RunPurgeAfterUnits", "String" },
    };
    const AutomationDate reference = *AutomationDateTime::make(2024, 1, 1);
    const AutomationDate date = *AutomationDateTime::make(2024, 5, 15, 10, 30);
    const auto agents = entry(QStringLiteral("Defaults.Agents"));
    ASSERT_TRUE(agents);
    // "Default" and the six, nothing else.
    EXPECT_EQ(agents->children()->count(), qsizetype(std::size(templates)) + 1);

    for (const auto& t : templates) {
        const QString root = QStringLiteral("Defaults.Agents.") + QLatin1String(t.name) + QLatin1Char('.');
        const auto value = [&](const char* key) { return section->GetContent(root + QLatin1String(key)); };
        SCOPED_TRACE(t.name);
        for (const auto& k : keys) {
            const auto setting = entry(root + QLatin1String(k.key));
            ASSERT_TRUE(setting) << k.key;
            EXPECT_EQ(setting->ContentType(), QLatin1String(k.contentType)) << k.key;
        }
        EXPECT_EQ(value("Name").toString(), QLatin1String(t.name));
        EXPECT_EQ(value("MonitorType").toString(), QLatin1String(t.monitorType));
        EXPECT_NE(EngineUtils::FolderType(value("MonitorType").toString()), 0);
        // A filing interval the agent can poll by, and one for its purge.
        EXPECT_GT(ArchiveUtils::CalculateSeconds(
                      value("FileAfterCount").toInt(), value("FileAfterUnits").toString(), EngineUtils::trap()),
            0);
        EXPECT_GT(ArchiveUtils::CalculateSeconds(
                      value("RunPurgeAfterCount").toInt(), value("RunPurgeAfterUnits").toString(), EngineUtils::trap()),
            0);
        EXPECT_GT(value("RemovePeriod").toInt(), 0);
        // A dated store the agent store can route by, and its folder name.
        const QString units = value("StoreUnits").toString();
        const qint32 count = value("StoreCount").toInt();
        ASSERT_GT(count, 0);
        const AutomationDate start = PeriodArithmetic::CalculatePeriodStart(reference, date, units, count);
        ASSERT_NE(start, AutomationDate {}) << units.toStdString();
        const AutomationDate end = PeriodArithmetic::CalculatePeriodEnd(start, units, count);
        EXPECT_TRUE(start <= date && date <= end);
        EXPECT_EQ(FolderNameTemplate::CreateFolderName(start, end, value("StoreFormat").toString()),
            QLatin1String(t.storeName));
    }
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join(u'\n').toStdString();
}

// A fresh install starts from the boot file alone: the history's entry is there, so that the
// history loads and takes its first settings and agents, with yearly periods counted from a
// 1 January, named by the year, and neither periods nor agents.
TEST_F(StowletBootConfigTest, TheHistoryEntryHoldsTheArchiveDefaults)
{
    const auto history = entry(QStringLiteral("History"));
    ASSERT_TRUE(history);
    const auto value = [&](const char* key) { return section->GetContent(QStringLiteral("History.") + QLatin1String(key)); };
    EXPECT_EQ(value("Name").toString(), QStringLiteral("History"));
    EXPECT_EQ(value("PeriodUnits").toString(), QStringLiteral("Year"));
    EXPECT_EQ(entry(QStringLiteral("History.PeriodCount"))->ContentType(), QStringLiteral("Integer"));
    EXPECT_EQ(value("PeriodCount").toInt(), 1);
    const QVariant reference = value("PeriodReferenceDate");
    ASSERT_EQ(reference.metaType(), QMetaType::fromType<AutomationDate>());
    const QDateTime start = AutomationDateTime::toDateTime(reference.value<AutomationDate>());
    EXPECT_EQ(start.date().month(), 1);
    EXPECT_EQ(start.date().day(), 1);
    EXPECT_EQ(start.time(), QTime(0, 0));
    EXPECT_EQ(value("PeriodFormat").toString(), QStringLiteral("File-'@yyyy'"));
    EXPECT_TRUE(entry(QStringLiteral("History.StorePath")));
    for (const char* list : { "Periods", "Agents" }) {
        const auto held = entry(QStringLiteral("History.") + QLatin1String(list));
        ASSERT_TRUE(held) << list;
        EXPECT_EQ(held->ContentType(), ConfigEntry::emptyType) << list;
    }
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join(u'\n').toStdString();
}

} // namespace
