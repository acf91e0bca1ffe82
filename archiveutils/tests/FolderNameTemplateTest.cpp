// Folder names from templates under two pinned locales: literal and date pieces, which date each
// piece takes, templates that give no name, and the check of a template before it is taken.
#include "platform/runtime/AutomationDateTime.h"
#include "archiveutils/FolderNameTemplate.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The result of make is dereferenced unchecked, so pass only real calendar dates and times.
AutomationDate at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return *AutomationDateTime::make(year, month, day, hour, minute);
}

// One template with its two dates and the name expected under each locale; an empty expectation
// means the template gives no name.
struct NameCase
{
    const char* folderTemplate;
    AutomationDate first;
    AutomationDate second;
    const char* english;
    const char* german;
};

class FolderNameTemplateTest : public ::testing::TestWithParam<const char*>
{
protected:
    // Picks the expected column by the locale's prefix, so a locale added to the suite that
    // doesn't start with "de" is held to the English names.
    bool isGerman() const { return QByteArray(GetParam()).startsWith("de"); }
};

TEST_P(FolderNameTemplateTest, NamesFromTemplates)
{
    // Must be in place before any name is built, as month names and the bare '@' date follow the
    // locale.
    test::PinnedLocale locale(GetParam());
    const AutomationDate may = at(2005, 5, 15);
    const AutomationDate august = at(2005, 8, 20);
    // A quote switches between literal and date pieces, and a date piece starts with @ for the
    // first date or $ for the second. So "File '@yyyy mmm'-'$mmm'" gives "File ", "2004 Jan", "-"
    // and "Mar". The closing quote may be missing, and a template that is one bare date piece
    // needs none. A space before the @ spoils the piece, and a date past the year 9999 empties the
    // whole name.
    const NameCase cases[] = {
        { "File '@yyyy mmm'-'$mmm'", at(2004, 1, 1), at(2004, 3, 31), "File 2004 Jan-Mar", "File 2004 Jan-Mär" },
        { "'@yyyy'", may, august, "2005", "2005" },
        { "History '@yyyy'", may, august, "History 2005", "History 2005" },
        { "File-'@yyyy'", may, august, "File-2005", "File-2005" },
        { "@yyyy", may, august, "2005", "2005" },
        { "Q'$q'", may, august, "Q3", "Q3" },
        { "'@mmmm' to '$mmmm'", may, august, "May to August", "Mai to August" },
        { "a''b'@yy-mm-dd", may, august, "ab05-05-15", "ab05-05-15" },
        { "'@dd mmm yyyy' - '$dd mmm yyyy'", may, may, "15 May 2005 - 15 May 2005", "15 Mai 2005 - 15 Mai 2005" },
        { "'@hh.mm'", at(2005, 5, 15, 9, 5), august, "09.05", "09.05" },
        { "Week '@ww'", at(2005, 1, 2), august, "Week 2", "Week 2" },
        { "'@'", may, august, "15/05/2005", "15.05.2005" },
        { "", may, august, "", "" },
        { "'", may, august, "", "" },
        { "Archive", may, august, "", "" },
        { "x' @yyyy'", may, august, "", "" },
        { "'@yyyy'-'$yyyy'", may, AutomationDate { 4000000.0 }, "", "" },
    };
    for (const NameCase& c : cases) {
        const QString expected = QString::fromUtf8(isGerman() ? c.german : c.english);
        const QString name
            = FolderNameTemplate::CreateFolderName(c.first, c.second, QString::fromUtf8(c.folderTemplate));
        EXPECT_EQ(name.toStdString(), expected.toStdString()) << c.folderTemplate;
    }
}

// The check agrees with the builder: a template passes exactly when it gives a name.
TEST_P(FolderNameTemplateTest, TemplatesThatCanProduceAName)
{
    test::PinnedLocale locale(GetParam());
    // Either marker is enough, in either order, and a marker without a format still passes because
    // it falls back to the locale's date.
    const struct
    {
        const char* folderTemplate;
        bool valid;
    } cases[] = {
        { "", false },
        { "Plain text", false },
        { "'", false },
        { "@yyyy", true },
        { "File '@yyyy mmm'-'$mmm'", true },
        { "File '$yyyy mmm'-'@mmm'", true },
        { "x' @yyyy'", false },
        { "'@'", true },
        { "$", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderNameTemplate::producesName(QString::fromUtf8(c.folderTemplate)), c.valid) << c.folderTemplate;
}

// A name can be had and can name a folder: no separator, not hundreds of characters.
TEST_P(FolderNameTemplateTest, TemplatesThatProduceAUsableName)
{
    test::PinnedLocale locale(GetParam());
    // '@yyyy' takes six characters in the template but four in the name, so maxNameLength - 4
    // fillers reach the limit exactly and one more exceeds it. The limit is thus on the name, not
    // the template.
    const struct
    {
        QString folderTemplate;
        bool usable;
    } cases[] = {
        { QStringLiteral("File '@yyyy mmm'-'$mmm'"), true },
        { QStringLiteral("'@yyyy'") + QString(FolderNameTemplate::maxNameLength - 4, u'x'), true },
        { QStringLiteral("'@yyyy'") + QString(FolderNameTemplate::maxNameLength - 3, u'x'), false },
        { QString(300, u'x'), false },
        { QStringLiteral("File/'@yyyy'"), false },
        { QStringLiteral("File\\'@yyyy'"), false },
        { QStringLiteral("Plain text"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderNameTemplate::producesUsableName(c.folderTemplate), c.usable) << c.folderTemplate.toStdString();
}

// The two locales differ in month names (May, Mai) and in the default date (15/05/2005,
// 15.05.2005), so a name built without regard to the locale fails under one of them.
INSTANTIATE_TEST_SUITE_P(Locales, FolderNameTemplateTest, ::testing::Values("en_GB", "de_DE"));

} // namespace
