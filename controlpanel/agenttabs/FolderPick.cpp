/*
 * Turns the folder chosen in the mail client into two plain strings, and tests such a path against
 * the archive's periods by store name alone.
 */
#include "controlpanel/agenttabs/FolderPick.h"

#include "archiveutils/ArchiveUtils.h"
#include "interfaces/PeriodRef.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"

namespace qv {

std::optional<FolderPick> FolderPick::pick()
{
    const std::shared_ptr<outlook::Application> application = outlook::Application::create();
    const std::shared_ptr<outlook::Folder> folder = application->getNamespace(QStringLiteral("MAPI"))->pickFolder();
    if (!folder)
        return std::nullopt;
    // Only text is kept, so the pick holds no reference to the mail client's objects.
    return FolderPick { folder->folderPath(), ArchiveUtils::FolderTypeName(folder->defaultItemType()) };
}

bool FolderPick::liesInArchive(const HistoryRef& history) const
{
    // The path's third piece, after the two empty ones before the leading backslashes.
    const QString storeTop = path.split(QLatin1Char('\\')).value(2);
    // For "\\Store\Folder\Sub" storeTop is "Store"; with fewer than three pieces value(2) yields
    // an empty string instead of failing.
    for (const PeriodRef& period : history.Periods().Items()) {
        if (period.FolderName() == storeTop)
            return true;
    }
    // Also the answer for a history without periods.
    return false;
}

} // namespace qv
