#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

// What an operation (a filing or import run, or one call) found on its way down the archive's
// levels, for its next items to use again instead of looking it up: the destination folders of
// the periods, agent stores and stores, each under the configuration key of its owner. A folder
// kept holds while its store stays attached and it keeps its name, and while the configuration
// has not changed (in this process, or in another one through the configuration server): a
// rename or a change of the settings a folder is named by makes it be found again. Within one
// transaction on its store file the name is read once: no other connection can rename it then,
// and a call served between items commits the transaction before it touches the file.
class RunMemo
{
public:
    // The folder kept under the key, or null (it is dropped when it no longer holds). Throws what
    // reading the folder's name throws.
    std::shared_ptr<outlook::Folder> folder(const QString& key);
    // Keeps the folder under the key, with its name as it is now.
    void keep(const QString& key, const std::shared_ptr<outlook::Folder>& folder);

private:
    struct Kept
    {
        std::shared_ptr<outlook::Folder> folder;
        QString name;
        quint64 seenInBatch = 0;
    };
    struct Signature
    {
        quint64 changesMade = 0;
        quint64 configNumber = 0;
        bool operator==(const Signature&) const = default;
    };
    // Drops everything kept when the configuration may have changed since the last look.
    void dropWhenChanged();

    QHash<QString, Kept> m_folders;
    std::optional<Signature> m_signature;
};

} // namespace qv
