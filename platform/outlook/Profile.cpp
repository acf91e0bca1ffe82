/*
 * Works out the profile's folder and derives the paths of its two files from it. The folder is
 * looked up anew on each call, so a changed setting counts from the next call on.
 */
#include "platform/outlook/Profile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace qv::outlook {

namespace {
    QSettings userSettings()
    {
        return QSettings(
            QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Stowlet"), QStringLiteral("Outlook"));
    }
} // namespace

QString Profile::folder()
{
    const QString fromEnv = qEnvironmentVariable("QV_PROFILE_DIR");
    // An empty variable counts as unset and falls through to the setting, as an empty setting
    // falls through to the default.
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString fromSetting = userSettings().value(QStringLiteral("Outlook/ProfileFolder")).toString();
    if (!fromSetting.isEmpty())
        return QDir::cleanPath(fromSetting);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Stowlet/Profile");
}

void Profile::setFolder(const QString& folder)
{
    // While QV_PROFILE_DIR is set it still wins over the value stored here.
    auto settings = userSettings();
    settings.setValue(QStringLiteral("Outlook/ProfileFolder"), folder);
}

QString Profile::mailboxPath()
{
    return folder() + QStringLiteral("/Mailbox.pst");
}

QString Profile::profileDatabasePath()
{
    return folder() + QStringLiteral("/Profile.sqlite");
}

} // namespace qv::outlook
