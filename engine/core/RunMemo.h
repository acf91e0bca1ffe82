#pragma once

#include "engine/core/LookAhead.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <any>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

// What an operation (a filing or import run, or one call) found on its way down the archive's
// levels, for its next items to use again instead of looking it up: the destination folders of
// the periods, agent stores and stores, and the settings they are named and routed by, each under
// a configuration key of its owner. What is kept holds while the configuration has not changed (in
// this process, or in another one through the configuration server). A folder kept holds besides
// while its store stays attached and it keeps its name: a rename makes it be found again. Within
// one transaction on its store file the name is read once: no other connection can rename it
// then, and a call served between items commits the transaction before it touches the file. Nor
// within one step of look-ups (a look-ahead): the step serves no calls, and what its stores read
// for it stands for the step.
// Nothing is kept under an empty key (an object not placed in the configuration).
class RunMemo
{
public:
    // The folder kept under the key, or null (it is dropped when it no longer holds). Throws what
    // reading the folder's name throws.
    std::shared_ptr<outlook::Folder> folder(const QString& key);
    // Keeps the folder under the key, with its name as it is now.
    void keep(const QString& key, const std::shared_ptr<outlook::Folder>& folder);

    // The owner's setting of that name as kept, else what read() gives, kept from then on.
    template <typename T, typename Read> T setting(const QString& ownerKey, QLatin1StringView name, Read&& read)
    {
        if (ownerKey.isEmpty())
            return read();
        const QString key = ownerKey + QLatin1Char('|') + name;
        if (const std::any* kept = keptSetting(key)) {
            if (const T* value = std::any_cast<T>(kept))
                return *value;
        }
        T value = read();
        m_settings.insert(key, value);
        return value;
    }

    // The look-ahead of the step of look-ups under way, or null outside one (see LookAhead).
    LookAhead* lookAhead() { return m_lookAhead ? &*m_lookAhead : nullptr; }
    void beginLookAhead(const QList<std::shared_ptr<outlook::Item>>& items)
    {
        m_lookAhead.emplace(items);
        ++m_step;
    }
    void endLookAhead() { m_lookAhead.reset(); }

    // The source that an add of the item in hand gave its identity (adopting a copy that an
    // earlier add left, or forming one), by its entry identifier: the add that left a copy may have
    // left one in each store the item's span reached, and the later stores of the same item look
    // for it too. Forgotten as each item is handed to its stores.
    void noteIdentityGiven(const QString& entryID) { m_identityGiven = entryID; }
    bool identityGivenTo(const QString& entryID) const { return m_identityGiven && *m_identityGiven == entryID; }
    void forgetIdentityGiven() { m_identityGiven.reset(); }

    // A store file that another program held when it was to be looked through: the operation's
    // later look-ups there fail at once, as that one did, and the next operation looks again.
    void noteBusyFile(const QString& path) { m_busyFiles.insert(path); }
    bool fileBusy(const QString& path) const { return m_busyFiles.contains(path); }
    // A store file of the store folder that the history could not take in (see HistoryFiling):
    // not tried again within the operation.
    void noteFileKeptOut(const QString& name) { m_keptOut.insert(name); }
    bool fileKeptOut(const QString& name) const { return m_keptOut.contains(name); }

private:
    struct Kept
    {
        std::shared_ptr<outlook::Folder> folder;
        QString name;
        quint64 seenInBatch = 0;
        quint64 seenInStep = 0;
    };
    struct Signature
    {
        quint64 changesMade = 0;
        quint64 configNumber = 0;
        bool operator==(const Signature&) const = default;
    };
    // Drops everything kept when the configuration may have changed since the last look.
    void dropWhenChanged();
    const std::any* keptSetting(const QString& key);

    QHash<QString, Kept> m_folders;
    QHash<QString, std::any> m_settings;
    std::optional<Signature> m_signature;
    std::optional<LookAhead> m_lookAhead;
    std::optional<QString> m_identityGiven;
    QSet<QString> m_busyFiles;
    QSet<QString> m_keptOut;
    // The number of the last look-ahead begun (0 before the first).
    quint64 m_step = 0;
};

} // namespace qv
