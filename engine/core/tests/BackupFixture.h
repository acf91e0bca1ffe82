#pragma once

#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationObject.h"
#include "config/ConfigEntry.h"
#include "tests/support/RecordingErrorLog.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qv::test {

// A valid local date-time from its fields.
inline AutomationDate at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return *AutomationDateTime::make(year, month, day, hour, minute, second);
}

// A date-time as ISO text, the zero date-time as "0".
inline QString isoText(AutomationDate value)
{
    return value == AutomationDate {} ? QStringLiteral("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate);
}

// Stands in for the configuration store's connector: the file name and full path it reports.
class StandInConfigConnector : public AutomationObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString FileName() const { return fileName; }
    Q_INVOKABLE QString FullFileName() const { return fullFileName; }

    QString fileName = QStringLiteral("Config.xml");
    QString fullFileName;
};

// A temporary folder, a recording error log (its lines "component module.routine: text (number)"), and an in-process
// configuration tree whose file is "live/Config.xml" in the folder, attached as this process's configuration with a
// stand-in connector that reports that file.
class BackupFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A path in the temporary folder.
    QString path(const QString& relative) const;
    // Makes a file (and its folders) with the content; returns its path.
    QString makeFile(const QString& relative, const QByteArray& content = QByteArray());
    QString makeFolder(const QString& relative);
    QByteArray content(const QString& relative) const;
    // The names in a folder of the temporary folder, sorted.
    QStringList names(const QString& relativeFolder) const;

    QTemporaryDir m_dir;
    ScopedErrorLog m_log;
    std::shared_ptr<ConfigEntry> m_root;
    std::shared_ptr<StandInConfigConnector> m_connector;
};

} // namespace qv::test
