/*
 * Puts every file of a test under one temporary folder and points the process-wide configuration
 * at a file path in it. The helpers take names relative to that folder and resolve them through
 * path(). TearDown undoes the process-wide part, so that the next test in the process doesn't
 * inherit a path into a removed folder.
 */
#include "engine/core/tests/BackupFixture.h"

#include "interfaces/ConfigClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::test {

void BackupFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    makeFolder(QStringLiteral("live"));
    m_root = ConfigEntry::make();
    m_root->SetName(QStringLiteral("Root"), false);
    ConfigEntry::setDefaultFilePath(path(QStringLiteral("live/Config.xml")));
    m_connector = std::make_shared<StandInConfigConnector>();
    m_connector->fullFileName = path(QStringLiteral("live/Config.xml"));
    ConfigClient::attachTo(m_root->handle(), m_connector->handle());
}

void BackupFixture::TearDown()
{
    ConfigClient::detach();
    ConfigEntry::setDefaultFilePath(QString());
}

QString BackupFixture::path(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString BackupFixture::makeFile(const QString& relative, const QByteArray& content)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    // QFile flushes and closes as the function returns, so the caller can read the content at
    // once.
    return file;
}

QString BackupFixture::makeFolder(const QString& relative)
{
    QDir().mkpath(path(relative));
    return path(relative);
}

QByteArray BackupFixture::content(const QString& relative) const
{
    QFile in(path(relative));
    // The marker tells a file that can't be opened from an empty one.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

QStringList BackupFixture::names(const QString& relativeFolder) const
{
    return QDir(path(relativeFolder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace qv::test
