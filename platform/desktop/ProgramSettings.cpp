/*
 * Keeps no state between calls: each one opens its own QSettings for the title, works within the
 * section as a group and drops the object on return. The two calls that write end in a shared
 * commit step, whose outcome is their result.
 */
#include "platform/desktop/ProgramSettings.h"

#include "platform/desktop/DesktopLog.h"

#include <QSettings>

namespace qv {

namespace {

    const QString s_organization = QStringLiteral("Orvane");

    std::unique_ptr<QSettings> open(const QString& appTitle)
    {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, s_organization, appTitle);
    }

    bool commit(QSettings& settings)
    {
        // setValue() and remove() only change memory; sync() writes the file now, so that status()
        // below tells of this write.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            qCWarning(lcDesktop) << "cannot write program settings" << settings.fileName();
            return false;
        }
        return true;
    }

} // namespace

QString ProgramSettings::value(
    const QString& appTitle, const QString& section, const QString& key, const QString& defaultValue)
{
    const auto settings = open(appTitle);
    settings->beginGroup(section);
    if (!settings->contains(key))
        return defaultValue;
    return settings->value(key).toString();
}

bool ProgramSettings::setValue(
    const QString& appTitle, const QString& section, const QString& key, const QString& value)
{
    const auto settings = open(appTitle);
    settings->beginGroup(section);
    settings->setValue(key, value);
    settings->endGroup();
    return commit(*settings);
}

bool ProgramSettings::remove(const QString& appTitle, const QString& section, const QString& key)
{
    const auto settings = open(appTitle);
    settings->beginGroup(section);
    // With an empty key QSettings removes the keys of the current group, so the group opened above
    // is what limits the removal to one section.
    settings->remove(key);
    settings->endGroup();
    return commit(*settings);
}

QString ProgramSettings::filePath(const QString& appTitle)
{
    return open(appTitle)->fileName();
}

} // namespace qv
