// The shell's utility routines and the predictive start's message, with English regional settings
// (the pinned locale).
#include "controlpanel/shell/PanelUtils.h"
#include "controlpanel/shell/PredictiveStartForm.h"
#include "platform/automation/AutomationError.h"
#include "tests/support/PrintQString.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(PanelUtilsTest, DisplayFileSizeText)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        { 0, "" },
        { 999, "999 Bytes" },
        { 1000, "1 Kb" },
        { 1500, "2 Kb" }, // a half rounds away from zero
        { 999999, "1,000 Kb" },
        { 1000000, "1 Mb" },
        { 999999999, "1,000 Mb" },
        { 1000000000, "1.000 Gb" },
        { 2147483647, "2.147 Gb" },
        // A store of 2 GiB or more shows its size rather than wrapping round to a negative count.
        { 3000000000, "3.000 Gb" },
        { -5, "-5 Bytes" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelUtils::DisplayFileSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// The shared template check (its full list of templates is tested with the template itself).
TEST(PanelUtilsTest, ValidateFolderFormat)
{
    EXPECT_FALSE(PanelUtils::ValidateFolderFormat(QString()));
    EXPECT_FALSE(PanelUtils::ValidateFolderFormat(QStringLiteral("x' @yyyy'")));
    EXPECT_TRUE(PanelUtils::ValidateFolderFormat(QStringLiteral("File '@yyyy mmm'-'$mmm'")));
    EXPECT_TRUE(PanelUtils::ValidateFolderFormat(QStringLiteral("'@'")));
}

TEST(PanelUtilsTest, PredictiveStartMinutes)
{
    const QString blank = QStringLiteral("XXX items, YYY minutes");
    const struct {
        qint32 count;
        double rate;
        const char* text;
    } cases[] = {
        { 250, 100, "250 items, 2 minutes" }, // rounded down
        { 99, 100, "99 items, 1 minutes" },
        { 10, 2.5, "10 items, 4 minutes" }, // a fraction of a rate is used as given
        { 0, 100, "0 items, 1 minutes" },   // never below one minute
    };
    for (const auto& c : cases)
        EXPECT_EQ(PredictiveStartForm::filledMessage(blank, c.count, c.rate), QString::fromUtf8(c.text)) << c.count;
}

TEST(PanelUtilsTest, PredictiveStartPlaceholdersIgnoreCaseAndRepeat)
{
    EXPECT_EQ(PredictiveStartForm::filledMessage(QStringLiteral("xxx of XxX in yyy"), 300, 100),
        QStringLiteral("300 of 300 in 3"));
    EXPECT_EQ(PredictiveStartForm::filledMessage(QStringLiteral("no placeholders"), 300, 100),
        QStringLiteral("no placeholders"));
    EXPECT_THROW(PredictiveStartForm::filledMessage(QStringLiteral("XXX"), 300, 0), AutomationError);
}
