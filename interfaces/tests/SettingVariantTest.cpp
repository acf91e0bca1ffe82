// The setting converters the engine and its clients read configuration contents with: the kinds by
// the runtime's rules, a failure as the automation error the reading routine's trap logs, and the
// forms that keep what is stored apart from what is missing.
#include "interfaces/ConfigSetting.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PinnedLocale.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

qint32 failureNumber(const std::function<void()>& read)
{
    try {
        read();
    } catch (const AutomationError& failure) {
        return failure.number();
    }
    return 0;
}

TEST(SettingVariant, ReadsEachKindByTheRuntimesRules)
{
    test::PinnedLocale locale("en_GB");
    EXPECT_TRUE(SettingVariant::toBoolean(QStringLiteral("True")));
    EXPECT_FALSE(SettingVariant::toBoolean(QVariant()));
    EXPECT_EQ(SettingVariant::toInteger(QStringLiteral("12")), qint16(12));
    // A layout metric reads Empty as 0 and rounds half to even.
    EXPECT_EQ(SettingVariant::toInteger(QVariant()), qint16(0));
    EXPECT_EQ(SettingVariant::toInteger(2.5), qint16(2));
    EXPECT_EQ(SettingVariant::toLong(QVariant::fromValue(qint16(5000))), 5000);
    EXPECT_EQ(SettingVariant::toText(true), QStringLiteral("True"));
    EXPECT_EQ(SettingVariant::toText(QVariant::fromValue(qint16(7))), QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(SettingVariant::toDouble(QStringLiteral("1.5")), 1.5);
    const AutomationDate date = *AutomationDateTime::make(2004, 3, 31);
    EXPECT_EQ(SettingVariant::toDate(QVariant::fromValue(date)), date);
}

TEST(SettingVariant, AContentThatDoesNotConvertFailsWithItsNumber)
{
    EXPECT_EQ(failureNumber([] { SettingVariant::toInteger(QStringLiteral("many")); }), AutomationError::TypeMismatch);
    EXPECT_EQ(failureNumber([] { SettingVariant::toInteger(40000); }), AutomationError::Overflow);
    EXPECT_EQ(
        failureNumber([] { SettingVariant::toBoolean(QStringLiteral("perhaps")); }), AutomationError::TypeMismatch);
    EXPECT_EQ(
        failureNumber([] { SettingVariant::toText(QVariant::fromValue(nullptr)); }), AutomationError::TypeMismatch);
}

// A missing key (an invalid variant) reads as empty text; a stored date only as itself; and the
// stored form keeps a missing key apart from a zero date.
TEST(SettingVariant, MissingAndStoredFormsStayApart)
{
    EXPECT_EQ(SettingVariant::toOptionalText(QVariant()), QString());
    EXPECT_EQ(settingText(QVariant()), QString());
    EXPECT_EQ(settingText(QStringLiteral("Stowlet")), QStringLiteral("Stowlet"));
    const AutomationDate date = *AutomationDateTime::make(1963, 9, 22);
    EXPECT_EQ(SettingVariant::toStoredDate(QVariant::fromValue(date)), date);
    EXPECT_EQ(SettingVariant::toStoredDate(QStringLiteral("22/09/1963")), AutomationDate {});
    EXPECT_FALSE(SettingVariant::asStored(QVariant()).isValid());
    EXPECT_EQ(SettingVariant::asStored(QVariant::fromValue(AutomationDate {})), QVariant::fromValue(AutomationDate {}));
}

} // namespace
