#pragma once

#include "archiveutils/FolderRefusal.h"

#include <QSet>
#include <QString>
#include <array>

class QWidget;

namespace qv {

// A missing folder the person chose for the archive's stores or its backups is made, with every
// level it needs; but not in a documents folder that is missing together with the folder it would
// be in, likely on media not mounted, which folders made on the local disk must not stand in for.
// One that is not made is asked about ("... could not be made. Use it as typed anyway?") once for
// the same text: a text agreed to is taken without the question at every later focus change or OK.
class MissingFolderQuestion
{
public:
    // Whether the typed folder is to be used: it exists or was made, or the person agrees (or
    // agreed before) to it as typed.
    bool madeOrAgreed(FolderRefusal::Folder folder, const QString& typed, QWidget* parent);

private:
    // The texts agreed to, for the store folder and for the backup folder.
    std::array<QSet<QString>, 2> m_agreed;
};

} // namespace qv
