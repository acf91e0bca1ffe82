/*
 * Checks an ordered collection whose elements are reached by a position from 1 or by an optional
 * text key. Adding can fail, and the tests then confirm that the count has not moved. The QVariant
 * forms carry either kind of address, so the type of the value, not its content, decides between
 * position and key.
 */
#include "platform/runtime/KeyedCollection.h"

#include <gtest/gtest.h>

using qv::KeyedCollection;

TEST(KeyedCollectionTest, PositionsStartAtOneAndFollowOrder)
{
    KeyedCollection<int> c;
    EXPECT_TRUE(c.add(10, QStringLiteral("a")));
    EXPECT_TRUE(c.add(20));
    EXPECT_TRUE(c.add(30, QStringLiteral("c")));
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(*c.find(1), 10);
    EXPECT_EQ(*c.find(3), 30);
    EXPECT_EQ(c.find(0), nullptr);
    EXPECT_EQ(c.find(4), nullptr);
    // Later elements move up, so a position is not a stable handle: 20 goes from 2 to 1.
    EXPECT_TRUE(c.remove(1));
    EXPECT_EQ(*c.find(1), 20);
    EXPECT_EQ(c.values(), (QList<int> { 20, 30 }));
}

TEST(KeyedCollectionTest, KeysAreCaseInsensitiveUnlessAskedOtherwise)
{
    KeyedCollection<int> insensitive;
    EXPECT_TRUE(insensitive.add(1, QStringLiteral("Paths")));
    EXPECT_FALSE(insensitive.add(2, QStringLiteral("paths"))); // a second element under a taken key fails
    EXPECT_EQ(insensitive.count(), 1);
    EXPECT_EQ(*insensitive.find(QStringLiteral("PATHS")), 1);

    KeyedCollection<int> sensitive(Qt::CaseSensitive);
    EXPECT_TRUE(sensitive.add(1, QStringLiteral("Paths")));
    EXPECT_TRUE(sensitive.add(2, QStringLiteral("paths")));
    EXPECT_EQ(*sensitive.find(QStringLiteral("paths")), 2);
    EXPECT_EQ(sensitive.find(QStringLiteral("PATHS")), nullptr);
}

TEST(KeyedCollectionTest, BeforeAndAfterByPositionOrKey)
{
    KeyedCollection<QString> c;
    c.add(QStringLiteral("a"), QStringLiteral("A"));
    c.add(QStringLiteral("c"), QStringLiteral("C"));
    // The third argument places the element before an anchor, the fourth after it; b goes in front
    // of position 2, which is c at that point.
    EXPECT_TRUE(c.add(QStringLiteral("b"), QStringLiteral("B"), QVariant(2)));
    EXPECT_TRUE(c.add(QStringLiteral("d"), QStringLiteral("D"), {}, QStringLiteral("c")));
    // Added without a key, in front of a; the anchor a matches the key A because case is ignored.
    EXPECT_TRUE(c.add(QStringLiteral("0"), {}, QStringLiteral("a")));
    EXPECT_EQ(c.values(), (QStringList { "0", "a", "b", "c", "d" }));
    EXPECT_EQ(c.keyAt(2), QStringLiteral("A"));
    EXPECT_EQ(c.positionOf(QStringLiteral("d")), 5);

    // An anchor that names nothing, or both anchors, add nothing.
    EXPECT_FALSE(c.add(QStringLiteral("x"), QStringLiteral("X"), QVariant(9)));
    EXPECT_FALSE(c.add(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("missing")));
    EXPECT_FALSE(c.add(QStringLiteral("x"), QStringLiteral("X"), QVariant(1), QVariant(2)));
    EXPECT_EQ(c.count(), 5);
}

TEST(KeyedCollectionTest, NumberTextKeyIsAKeyNotAPosition)
{
    KeyedCollection<int> c;
    c.add(1, QStringLiteral("2"));
    c.add(2, QStringLiteral("1"));
    EXPECT_EQ(*c.find(QVariant(QStringLiteral("1"))), 2);
    EXPECT_EQ(*c.find(QVariant(1)), 1);
    // 1.5 is not rounded to a neighbouring position.
    EXPECT_EQ(c.find(QVariant(1.5)), nullptr);
}
