// Items in variants: the same item comes back, "no item" values give none, anything else is refused.
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Item.h"
#include "platform/automation/ObjectHandle.h"
#include "engine/core/OutlookItemVariant.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(OutlookItemVariantTest, TheSameItemComesBack)
{
    const auto item = outlook::Item::create(QStringLiteral("TaskItem"));
    // Compares the pointers, so a copy with equal content would not pass.
    EXPECT_EQ(OutlookItemVariant::unwrap(OutlookItemVariant::wrap(item)), item);
}

TEST(OutlookItemVariantTest, EmptyNullAndNothingHoldNoItem)
{
    // Three forms of nothing are accepted: an empty variant, one holding a null pointer, and one
    // made from a null handle.
    EXPECT_EQ(OutlookItemVariant::unwrap(QVariant()), nullptr);
    EXPECT_EQ(OutlookItemVariant::unwrap(QVariant::fromValue(nullptr)), nullptr);
    EXPECT_EQ(OutlookItemVariant::unwrap(toVariant(ObjectHandle())), nullptr);
}

TEST(OutlookItemVariantTest, OtherValuesAreATypeMismatch)
{
    for (const QVariant& value : { QVariant(42), QVariant(QStringLiteral("MailItem")) }) {
        // Caught by hand so that the error number can be checked as well as the type. Without the
        // ADD_FAILURE line, a value that was quietly accepted would let the test pass.
        try {
            OutlookItemVariant::unwrap(value);
            ADD_FAILURE() << "no failure for " << value.typeName();
        } catch (const AutomationError& failure) {
            EXPECT_EQ(failure.number(), AutomationError::TypeMismatch);
        }
    }
}

} // namespace
