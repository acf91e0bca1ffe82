// The child list of an entry: positions and keys without regard to letter case, whether the list
// is short and searched in place or long and indexed, and as it crosses from one to the other.
#include "config/ConfigChildList.h"
#include "config/ConfigEntry.h"

#include "tests/support/RecordingErrorLog.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The list beside a plain model of it: after every change each key is found at its position in
// any letter case, and no other key is.
class ConfigChildListTest : public ::testing::Test
{
protected:
    void expectAsModel(const char* after)
    {
        ASSERT_EQ(list.count(), qsizetype(model.size())) << after;
        for (qsizetype i = 0; i < list.count(); ++i) {
            const QString& key = model[size_t(i)].first;
            EXPECT_EQ(list.keyAt(i + 1), key) << after;
            EXPECT_EQ(list.at(i + 1), model[size_t(i)].second) << after;
            EXPECT_EQ(list.positionOf(key.toUpper()), i + 1) << after << " " << key.toStdString();
            EXPECT_EQ(list.find(key.toLower()), model[size_t(i)].second) << after;
        }
        EXPECT_EQ(list.positionOf(QStringLiteral("absent")), 0) << after;
    }

    bool addToBoth(const QString& key, qsizetype at)
    {
        const auto entry = ConfigEntry::make();
        const bool atEnd = at >= qsizetype(model.size());
        const bool added = atEnd ? list.add(entry, key) : list.add(entry, key, QVariant(int(at + 1)));
        if (added)
            model.insert(model.begin() + std::min<qsizetype>(at, qsizetype(model.size())), { key, entry });
        return added;
    }

    test::ScopedErrorLog errorLog;
    ConfigChildList list;
    std::vector<std::pair<QString, std::shared_ptr<ConfigEntry>>> model;
};

TEST_F(ConfigChildListTest, KeysAreFoundByPositionAndInAnyCaseAcrossTheIndexedLength)
{
    // Growing to some eighty keys in the first half, then shrinking to a few: the list crosses
    // the indexed length both ways, by appends, insertions, renames and removals.
    QRandomGenerator random(40);
    for (int round = 0; round < 400; ++round) {
        const int what = random.bounded(10);
        const qsizetype size = qsizetype(model.size());
        const int adds = round < 200 ? 6 : 2;
        if (what < adds || size < 2) {
            const QString key = QStringLiteral("Key%1").arg(round);
            ASSERT_TRUE(addToBoth(key, random.bounded(int(size) + 2))) << round;
            EXPECT_FALSE(list.add(ConfigEntry::make(), key.toLower())) << "a key taken in another case";
        } else if (what < adds + 2) {
            const qsizetype at = random.bounded(int(size));
            EXPECT_FALSE(list.rekey(at + 1, model[size_t((at + 1) % size)].first.toUpper()));
            const QString newKey = QStringLiteral("Renamed%1").arg(round);
            ASSERT_TRUE(list.rekey(at + 1, newKey));
            model[size_t(at)].first = newKey;
        } else {
            const qsizetype at = random.bounded(int(size));
            ASSERT_TRUE(list.remove(at + 1));
            model.erase(model.begin() + at);
        }
        expectAsModel(qPrintable(QStringLiteral("round %1").arg(round)));
        if (HasFailure())
            return;
    }
}

} // namespace
