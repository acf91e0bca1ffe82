/*
 * Checks settings that are stored in a file and addressed by program title, section and key.
 * Values are written, read back and removed through static methods, and a read that finds nothing
 * gives the caller's default, or an empty text if there is none.
 */
#include "platform/desktop/ProgramSettings.h"

#include "tests/support/TestHome.h"

#include <QFile>
#include <gtest/gtest.h>

using qv::ProgramSettings;

TEST(ProgramSettingsTest, MissingKeyGivesTheDefault)
{
    EXPECT_EQ(
        ProgramSettings::value(QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"), QStringLiteral("Absent")),
        QString());
    EXPECT_EQ(ProgramSettings::value(QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"),
                  QStringLiteral("Absent"), QStringLiteral("50000")),
        QStringLiteral("50000"));
}

TEST(ProgramSettingsTest, SavedValuesAreKeptPerTitleAndSection)
{
    ASSERT_TRUE(ProgramSettings::setValue(QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"),
        QStringLiteral("MaxFileSize"), QStringLiteral("5000")));
    // Same section and key under another title: this 7 must not replace the 5000 saved above.
    ASSERT_TRUE(ProgramSettings::setValue(
        QStringLiteral("Other App"), QStringLiteral("LogConfig"), QStringLiteral("MaxFileSize"), QStringLiteral("7")));
    EXPECT_EQ(ProgramSettings::value(
                  QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"), QStringLiteral("MaxFileSize")),
        QStringLiteral("5000"));
    EXPECT_EQ(
        ProgramSettings::value(QStringLiteral("Other App"), QStringLiteral("LogConfig"), QStringLiteral("MaxFileSize")),
        QStringLiteral("7"));
    // The key exists under LogConfig only, so another section gives the default.
    EXPECT_EQ(ProgramSettings::value(QStringLiteral("QVErrorLog"), QStringLiteral("Elsewhere"),
                  QStringLiteral("MaxFileSize"), QStringLiteral("d")),
        QStringLiteral("d"));
    // An empty text is a stored value, not a missing one.
    ASSERT_TRUE(ProgramSettings::setValue(
        QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"), QStringLiteral("Empty"), QString()));
    // The default is not empty here, so a stored empty text that was taken for missing would come
    // back as "d".
    EXPECT_EQ(ProgramSettings::value(QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"), QStringLiteral("Empty"),
                  QStringLiteral("d")),
        QString());

    const QString path = ProgramSettings::filePath(QStringLiteral("QVErrorLog"));
    // The file has to lie in the configuration folder that the environment names.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));

    ASSERT_TRUE(ProgramSettings::remove(
        QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"), QStringLiteral("MaxFileSize")));
    // Once removed, the key counts as missing again, so the read gives the default and not the old
    // 5000.
    EXPECT_EQ(ProgramSettings::value(QStringLiteral("QVErrorLog"), QStringLiteral("LogConfig"),
                  QStringLiteral("MaxFileSize"), QStringLiteral("d")),
        QStringLiteral("d"));
}
