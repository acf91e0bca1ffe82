#pragma once

#include <QString>

namespace qv::outlook {

// Where a profile lives. The folder is, in order of precedence: the environment variable
// QV_PROFILE_DIR (tests and demos), the per-user setting "Outlook/ProfileFolder", and
// <XDG data home>/Stowlet/Profile. The user's mailbox is "Mailbox.pst" in that folder and the
// list of attached stores is kept in "Profile.sqlite" beside it, so every process that opens
// the same profile sees the same stores.
class Profile
{
public:
    static QString folder();
    static void setFolder(const QString& folder); // stores the per-user setting
    static QString mailboxPath();
    static QString profileDatabasePath();
};

} // namespace qv::outlook
