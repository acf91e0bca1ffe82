// The settings idiom against an in-process configuration tree: what a read makes of a missing key,
// what a write stores, and the unplaced section that never reaches the tree.
#include "interfaces/ConfigSection.h"

#include "config/ConfigEntry.h"
#include "tests/support/LocalConfigTree.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const ConfigSetting<qint16> s_created { "Created", "Integer", qint16(5), MissingKey::Create, &SettingVariant::toInteger };
const ConfigSetting<qint16> s_left { "Left", "Integer", qint16(7), MissingKey::Leave, &SettingVariant::toInteger };
const ConfigSetting<qint16> s_required { "Required", "Integer", qint16(9), MissingKey::Fails, &SettingVariant::toInteger };
const ConfigSetting<QString> s_caption { "Caption", "String", QString(), MissingKey::Leave, &settingText };

class ConfigSectionTest : public ::testing::Test
{
protected:
    bool exists(const QString& key) const { return tree->findEntry(key) != nullptr; }

    test::ScopedErrorLog errorLog;
    test::LocalConfigTree tree { QDir(test::testHome()).filePath(QStringLiteral("Config.xml")) };
    const ErrorTrap trap { QStringLiteral("Stowlet"), QStringLiteral("Agent") };
    ConfigSection section { trap, QStringLiteral("Componants.Stowlet") };
};

} // namespace

TEST_F(ConfigSectionTest, AMissingKeyIsMadeReadAsItsDefaultOrFailsAsTheSettingSays)
{
    EXPECT_EQ(section.get(s_created), 5);
    EXPECT_TRUE(exists(QStringLiteral("Componants.Stowlet.Created")));

    EXPECT_EQ(section.get(s_left), 7);
    EXPECT_FALSE(exists(QStringLiteral("Componants.Stowlet.Left")));
    EXPECT_EQ(section.get(s_caption), QString());

    EXPECT_EQ(section.get(s_required), 0);
    EXPECT_FALSE(exists(QStringLiteral("Componants.Stowlet.Required")));
    EXPECT_EQ(errorLog->lines(),
        QStringList { QStringLiteral("Stowlet Agent.Required: Object variable or With block variable not set (91)") });
}

TEST_F(ConfigSectionTest, AWriteStoresTheValueWithTheSettingsTypeAndAReadConvertsIt)
{
    EXPECT_TRUE(section.set(s_left, qint16(12)));
    EXPECT_EQ(section.get(s_left), 12);
    EXPECT_EQ(tree->findEntry(QStringLiteral("Componants.Stowlet.Left"))->ContentType(),
        QStringLiteral("Integer"));

    // Content that is no number (a text entry another client made): the read fails under the
    // setting's name and gives zero.
    section.entry("Required", QStringLiteral("String")).SetContent(QStringLiteral("many"));
    EXPECT_EQ(section.get(s_required), 0);
    EXPECT_EQ(errorLog->lines(), QStringList { QStringLiteral("Stowlet Agent.Required: Type mismatch (13)") });
}

// An object not yet placed in the tree has no key: its reads and writes fail without making
// anything at the tree's top.
TEST_F(ConfigSectionTest, AnUnplacedSectionFailsEveryReadAndWriteWithoutReachingTheTree)
{
    const ConfigSection unplaced(trap, QString(), ConfigSection::EmptyKey::Fails);
    EXPECT_EQ(unplaced.get(s_created), 0);
    EXPECT_FALSE(unplaced.set(s_left, qint16(3)));
    EXPECT_FALSE(exists(QStringLiteral("Created")));
    EXPECT_FALSE(exists(QStringLiteral("Left")));
    EXPECT_EQ(errorLog->lines().size(), 2);
    EXPECT_TRUE(errorLog->lines().first().endsWith(QStringLiteral("(91)")));
}
