/*
 * Builds a folder name in one pass over the template's pieces, and tests a template by building a
 * name with a fixed date.
 */
#include "archiveutils/FolderNameTemplate.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

namespace qv {

QString FolderNameTemplate::CreateFolderName(AutomationDate first, AutomationDate second, const QString& folderTemplate)
{
    QString name;
    bool formatted = false;
    for (const QString& piece : folderTemplate.split(QLatin1Char('\''))) {
        const bool firstDate = piece.startsWith(QLatin1Char('@'));
        if (!firstDate && !piece.startsWith(QLatin1Char('$'))) {
            name += piece;
            continue;
        }
        const QString text = DatePattern::format(firstDate ? first : second, piece.mid(1));
        // One date piece without text discards the whole name, not just that piece.
        if (text.isEmpty())
            return {};
        name += text;
        formatted = true;
    }
    // A template of plain text alone, such as "Archive", gives empty text, because no date was
    // formatted.
    return formatted ? name : QString();
}

namespace {
    QString testName(const QString& folderTemplate)
    {
        static const AutomationDate testDate = *AutomationDateTime::make(1963, 9, 22);
        return FolderNameTemplate::CreateFolderName(testDate, testDate, folderTemplate);
    }
} // namespace

bool FolderNameTemplate::producesName(const QString& folderTemplate)
{
    return !testName(folderTemplate).isEmpty();
}

bool FolderNameTemplate::producesUsableName(const QString& folderTemplate)
{
    const QString name = testName(folderTemplate);
    // The finished name is tested, not the template, so a separator that comes out of a date
    // pattern is caught as well as one typed as plain text.
    return !name.isEmpty() && name.size() <= maxNameLength && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1Char('/'));
}

} // namespace qv
