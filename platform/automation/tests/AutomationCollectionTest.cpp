// The collection that clients see: positions from 1, keys without regard to case, the failures of
// missing elements and taken keys, anchored adds, and calls by name through a handle.
#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Checks a collection of three named objects, both through its handle, as a client calls it by
// name, and directly through its C++ methods. The fixture fills a new collection for each of its
// tests and keeps the objects beside it, so what comes out can be compared with what went in.
// Lookups go through a helper that throws on a missing element, and a second helper turns that
// into an error number. The last test needs other key rules and builds its own collection.
class Named : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
public:
    explicit Named(QString name)
        : m_name(std::move(name))
    {
    }
    QString Name() const { return m_name; }

private:
    QString m_name;
};

class AutomationCollectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "one", "two", "three" })
            objects.append(std::make_shared<Named>(QString::fromLatin1(name)));
        // Keyed as the model keys its objects: by the decimal text of their number; "two" has none.
        collection->add(objects.at(0)->handle(), QStringLiteral("1"));
        collection->add(objects.at(1)->handle());
        collection->add(objects.at(2)->handle(), QStringLiteral("Third"));
    }

    // Calls Item by name and then reads Name from the object it gives. For a missing element the
    // AutomationError leaves this method before a name is read, which is what failure() picks up.
    QString nameAt(const QVariant& index) const
    {
        return toHandle(collection->handle().call(QStringLiteral("Item"), { index }))
            .get(QStringLiteral("Name"))
            .toString();
    }

    // Gives the number of the AutomationError that the call throws, or 0 when it returns normally.
    // An exception of another type passes through and fails the test.
    static qint32 failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const AutomationError& error) {
            return error.number();
        }
        return 0;
    }

    // Counted from 0 while the collection counts from 1: objects.at(2) is the element at position
    // 3.
    QList<std::shared_ptr<Named>> objects;
    std::shared_ptr<AutomationCollection> collection = AutomationCollection::make();
};

TEST_F(AutomationCollectionTest, ItemsByPositionAndByKey)
{
    EXPECT_EQ(collection->handle().typeName(), QStringLiteral("Collection"));
    EXPECT_EQ(collection->handle().get(QStringLiteral("Count")).toInt(), 3);
    // A number is a position and has to be whole: 3.0 gives the third element, while 1.5 is out of
    // range just as 0 and 4 are. A text is looked up among the keys alone, so "2" and "two" fail
    // although there is a second element and its name is two. The two kinds of index fail with
    // different error numbers.
    const struct
    {
        QVariant index;
        const char* name; // nullptr: no element
        qint32 error;
    } cases[] = {
        { 1, "one", 0 },
        { QVariant::fromValue(qint16(2)), "two", 0 },
        { 3.0, "three", 0 },
        { QStringLiteral("1"), "one", 0 }, // a text is a key, also when it reads as a number
        { QStringLiteral("third"), "three", 0 },
        { QStringLiteral("THIRD"), "three", 0 },
        { 0, nullptr, AutomationCollection::SubscriptOutOfRange },
        { 4, nullptr, AutomationCollection::SubscriptOutOfRange },
        { 1.5, nullptr, AutomationCollection::SubscriptOutOfRange },
        { QStringLiteral("2"), nullptr, AutomationError::InvalidCall },
        { QStringLiteral("two"), nullptr, AutomationError::InvalidCall },
        { QString(), nullptr, AutomationError::InvalidCall },
    };
    for (const auto& c : cases) {
        const std::string label = c.index.toString().toStdString();
        if (c.name) {
            EXPECT_EQ(nameAt(c.index), QLatin1String(c.name)) << label;
            EXPECT_TRUE(collection->find(c.index).isValid()) << label;
        } else {
            EXPECT_EQ(failure([&] { nameAt(c.index); }), c.error) << label;
            // Where Item throws, find reports the missing element with an invalid QVariant.
            EXPECT_FALSE(collection->find(c.index).isValid()) << label;
        }
    }
    // Item is the default member.
    EXPECT_EQ(toHandle(collection->handle().call(QString(), { 2 })).get(QStringLiteral("Name")),
        QVariant(QStringLiteral("two")));
}

TEST_F(AutomationCollectionTest, ItemsEnumeratesInOrderAndObjectsAsGivesTheLocalObjects)
{
    QStringList names;
    for (const QVariant& value : collection->handle().call(QStringLiteral("Items")).toList())
        names << toHandle(value).get(QStringLiteral("Name")).toString();
    EXPECT_EQ(names, QStringList({ "one", "two", "three" }));
    const auto held = collection->objectsAs<Named>();
    ASSERT_EQ(held.size(), 3);
    // The pointers are equal, so this is the very object that was added and not a copy with the
    // same name.
    EXPECT_EQ(held.at(2), objects.at(2));
    // Values that are no objects are kept too, and passed over by objectsAs.
    collection->add(QVariant(42));
    EXPECT_EQ(collection->Count(), 4);
    EXPECT_EQ(collection->objectsAs<Named>().size(), 3);
    EXPECT_EQ(collection->Item(4), QVariant(42));
}

TEST_F(AutomationCollectionTest, AddAndRemoveFailWithoutChangingTheCollection)
{
    // Keys are compared without case, so "third" is already taken by "Third".
    EXPECT_EQ(failure([&] { collection->add(QVariant(1), QStringLiteral("third")); }),
        AutomationCollection::KeyAlreadyPresent);
    // The third argument names the element to add before, the fourth the one to add after. An
    // unknown anchor fails as a lookup does, by key or by position, and giving both anchors at
    // once is an invalid call.
    EXPECT_EQ(failure([&] { collection->add(QVariant(1), QString(), QStringLiteral("missing")); }),
        AutomationError::InvalidCall);
    EXPECT_EQ(
        failure([&] { collection->add(QVariant(1), QString(), {}, 9); }), AutomationCollection::SubscriptOutOfRange);
    EXPECT_EQ(failure([&] { collection->add(QVariant(1), QString(), 1, 2); }), AutomationError::InvalidCall);
    EXPECT_EQ(failure([&] { collection->remove(QStringLiteral("none")); }), AutomationError::InvalidCall);
    EXPECT_EQ(collection->Count(), 3);

    // Anchored by position or key.
    collection->add(QVariant(QStringLiteral("first")), QStringLiteral("a"), 1);
    // The order is now first, one, two, three. Adding after the element with key "1" puts the new
    // one behind "one", at position 3.
    collection->add(QVariant(QStringLiteral("after one")), QString(), {}, QStringLiteral("1"));
    EXPECT_EQ(collection->Item(1), QVariant(QStringLiteral("first")));
    EXPECT_EQ(collection->Item(3), QVariant(QStringLiteral("after one")));
    // The order of the two removals matters: once "first" is gone, "after one" moves from position
    // 3 to 2 and is removed next. The other way round, position 2 would be "one".
    collection->remove(QStringLiteral("A"));
    collection->remove(2);
    EXPECT_FALSE(collection->contains(QStringLiteral("a")));
    EXPECT_EQ(collection->values(),
        QVariantList({ toVariant(objects.at(0)->handle()), toVariant(objects.at(1)->handle()),
            toVariant(objects.at(2)->handle()) }));
    collection->remove(QStringLiteral("third"));
    EXPECT_EQ(collection->objectsAs<Named>(), QList<std::shared_ptr<Named>>({ objects.at(0), objects.at(1) }));
    // A removed key can be taken again.
    collection->add(QVariant(7), QStringLiteral("a"));
    EXPECT_EQ(collection->Item(QStringLiteral("a")), QVariant(7));
    collection->clear();
    EXPECT_EQ(collection->Count(), 0);
}

// Keys can be compared with letter case when the owner asks for it.
TEST(AutomationCollection, CaseSensitiveKeysOnRequest)
{
    // "Key" and "key" are two keys here, where the default comparison would refuse the second add
    // as already present. "KEY" then matches neither.
    AutomationCollection sensitive(Qt::CaseSensitive);
    sensitive.add(QVariant(1), QStringLiteral("Key"));
    sensitive.add(QVariant(2), QStringLiteral("key"));
    EXPECT_EQ(sensitive.Item(QStringLiteral("key")), QVariant(2));
    EXPECT_FALSE(sensitive.find(QStringLiteral("KEY")).isValid());
}

} // namespace

#include "AutomationCollectionTest.moc"
