#include "engine/stores/CopyContent.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/ItemKind.h"
#include "engine/core/tests/StowletStampNames.h"
#include "engine/stores/ItemMarks.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "tests/support/PrintQString.h"

#include <gtest/gtest.h>

#include <optional>

namespace qv::test {
namespace {

    // How the copy tells what it holds: the digest made now, a digest made in a former form, or
    // none (a copy of a kind that carries no marks, or one made before copies carried a digest).
    struct DigestKind
    {
        const char* name;
        std::optional<outlook::Item::DigestForm> form;
    };

    const DigestKind s_digests[] = {
        { "digest", outlook::Item::DigestForm::Current },
        { "digest of the categories' text", outlook::Item::DigestForm::CategoriesAsText },
        { "digest taking an empty text in", outlook::Item::DigestForm::EmptyTextHeld },
        { "no digest", std::nullopt },
    };

    // A category edit: the source's categories when the copy was made, and after the person's edit.
    struct CategoryEdit
    {
        const char* name;
        QString before;
        QString after;
        bool held;
    };

    class CopyContentTest : public OutlookFixture
    {
    protected:
        void SetUp() override
        {
            OutlookFixture::SetUp();
            useStowletStampNames();
            m_folder = attach(QStringLiteral("mailbox.pst"));
        }
        void TearDown() override
        {
            EngineProcessValues::reset();
            OutlookFixture::TearDown();
        }

        std::shared_ptr<outlook::Item> source(const QString& typeName, const QString& categories)
        {
            auto made = outlook::Item::create(typeName);
            made->attachToFolder(m_folder->store(), m_folder->folderId());
            made->setSubject(QStringLiteral("Item"));
            made->setBody(QStringLiteral("as made"));
            made->setCategories(categories);
            made->save();
            return made;
        }

        // The copy as the filing makes it: the source's content, the mark added last, and the
        // digest of the source's content of the kind given.
        static std::shared_ptr<outlook::Item> copyOf(
            outlook::Item& source, const QString& mark, const DigestKind& digest)
        {
            auto copy = source.unsavedCopy();
            copy->setCategories(ItemMarks::withCategory(source.categories(), mark));
            if (digest.form == outlook::Item::DigestForm::Current)
                CopyContent::writeDigest(*copy, *CopyContent::digestOf(source));
            else if (digest.form)
                CopyContent::writeDigest(*copy,
                    QString::fromLatin1(source.contentDigest(CopyContent::markNames(), {}, *digest.form)
                                            .toBase64(QByteArray::OmitTrailingEquals)));
            copy->save();
            return copy;
        }

        // The source as another program leaves it after the edit.
        std::shared_ptr<outlook::Item> edited(const outlook::Item& source, const QString& categories)
        {
            const auto other = m_session->getItemFromID(source.entryID());
            other->setCategories(categories);
            other->save();
            return other;
        }

        std::shared_ptr<outlook::Folder> m_folder;
    };

    // Every form a category edit takes, for every filed kind, whatever the copy tells its content
    // by: the digest and the comparison value by value give the same answer, and a category
    // removed or added (whatever its first letters: a person's "S:" category is content like any
    // other) is never held. The categories are names: spacing and order alone are no change,
    // letter case is. The mark is the one the filing adds, from the source's folder or from that
    // folder under an earlier name.
    TEST_F(CopyContentTest, ACopyHoldsTheSourcesCategoriesByNameAndNothingButItsOwnMark)
    {
        const QString own = ItemMarks::categoryMark(m_folder->folderPath());
        const QString earlier = ItemMarks::categoryMark(QStringLiteral("\\\\Earlier name\\Inbox"));
        const CategoryEdit edits[] = {
            { "unchanged", QStringLiteral("Red, Green, S:Proj"), QStringLiteral("Red, Green, S:Proj"), true },
            { "the person's S: category removed", QStringLiteral("Red, Green, S:Proj"), QStringLiteral("Red, Green"),
                false },
            { "the person's only category, an S: one, removed", QStringLiteral("S:Proj"), QString(), false },
            { "the person's S: category added", QStringLiteral("Red, Green"), QStringLiteral("Red, Green, S:Proj"),
                false },
            { "a category that reads as a folder's mark removed",
                QStringLiteral("Red, S:\\\\Mailbox\\Projects"), QStringLiteral("Red"), false },
            { "a category added", QStringLiteral("Red"), QStringLiteral("Red, Green"), false },
            { "a category removed", QStringLiteral("Red, Green"), QStringLiteral("Green"), false },
            { "spacing only", QStringLiteral("Red, Green, S:Proj"), QStringLiteral(" Red ,Green,S:Proj  "), true },
            { "order only", QStringLiteral("Red, Green, S:Proj"), QStringLiteral("S:Proj, Green, Red"), true },
            { "letter case", QStringLiteral("Red, Green"), QStringLiteral("red, Green"), false },
            { "letter case of an S: category", QStringLiteral("S:Proj"), QStringLiteral("s:Proj"), false },
            { "emptied", QStringLiteral("Red, Green"), QString(), false },
            { "set from none", QString(), QStringLiteral("Red"), false },
            { "an empty piece added", QStringLiteral("Red"), QStringLiteral("Red,"), true },
            { "the folder's mark, which the source carried itself, removed", own + QStringLiteral(", Red"),
                QStringLiteral("Red"), true },
        };
        int kinds = 0;
        for (const ItemKind& kind : ItemKinds::all()) {
            if (!kind.filingFamily)
                continue;
            ++kinds;
            const QString type = QLatin1String(kind.typeName);
            SCOPED_TRACE(kind.typeName);
            for (const CategoryEdit& edit : edits) {
                SCOPED_TRACE(edit.name);
                const auto made = source(type, edit.before);
                // A copy filed from the source's folder, and one filed from it under an earlier
                // name (but where the source carried the folder's own mark: that is no mark the
                // filing added under the earlier name), by each way of telling the content.
                struct Made
                {
                    const char* filed;
                    const DigestKind* digest;
                    std::shared_ptr<outlook::Item> copy;
                };
                QList<Made> copies;
                for (const QString& mark : { own, earlier }) {
                    if (mark == earlier && edit.before.startsWith(own))
                        continue;
                    for (const DigestKind& digest : s_digests)
                        copies.append({ mark == own ? "filed from the source's folder" : "filed before a rename",
                            &digest, copyOf(*made, mark, digest) });
                }
                for (const Made& c : copies)
                    EXPECT_TRUE(CopyContent::holds(*c.copy, *made)) << c.filed << ", " << c.digest->name;
                const auto after = edited(*made, edit.after);
                for (const Made& c : copies)
                    EXPECT_EQ(CopyContent::holds(*c.copy, *after), edit.held) << c.filed << ", " << c.digest->name;
            }
        }
        EXPECT_GT(kinds, 10);
    }

} // namespace
} // namespace qv::test
