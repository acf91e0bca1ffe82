#include "controlpanel/importwizard/WizardImportEntry.h"
#include "tests/support/RecordingErrorLog.h"

#include <gtest/gtest.h>

using qv::WizardImportEntry;

// An entry starts empty and inactive, keeps any text as written, and is counted with the error log
// while it lives.
TEST(ImportEntryTest, StartsEmptyAndIsCounted)
{
    qv::test::ScopedErrorLog log;
    {
        WizardImportEntry entry;
        EXPECT_EQ(log->liveCount(QStringLiteral("ImportEntry")), 1);
        EXPECT_TRUE(entry.rootFolder().isEmpty() && entry.folder().isEmpty() && entry.folderTypeName().isEmpty()
            && entry.agent().isEmpty());
        EXPECT_FALSE(entry.isActive());
        entry.setAgent(QStringLiteral(" any text "));
        EXPECT_EQ(entry.agent(), QStringLiteral(" any text "));
    }
    EXPECT_EQ(log->liveCount(QStringLiteral("ImportEntry")), 0);
}
