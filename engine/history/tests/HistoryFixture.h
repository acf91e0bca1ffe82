#pragma once

#include "config/ConfigEntry.h"
#include "engine/history/History.h"
#include "interfaces/ConfigClient.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure output for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << (value.isValid() ? value.typeName() : "invalid") << ' ' << value.toString().toStdString();
}
QT_END_NAMESPACE

namespace qv::test {

// A setting of the history or of a period, as a row of a table: what reading it gives while its
// key is missing and whether that read makes the key, then what a write gives when it has to make
// the key itself.
template <typename Owner> struct SettingCase
{
    const char* key; // below the owner's key
    std::function<QVariant(Owner&)> read;
    std::function<void(Owner&)> write; // stores `written`; none for a setting that is only read
    QVariant missing; // an invalid variant when the value is not fixed (the time of the read)
    const char* createdType; // after that read; "(missing)" when the read makes no key
    QVariant written;
    const char* writtenType;
};

template <typename Owner, typename T> std::function<QVariant(Owner&)> reader(T (Owner::*get)())
{
    return [get](Owner& owner) { return QVariant::fromValue((owner.*get)()); };
}

// A local configuration tree that holds the history's section, a recording error log, and the
// history a test loads from the tree (deleted at the end).
class HistoryFixture : public ::testing::Test
{
protected:
    static inline const QString historyKey = QStringLiteral("Componants.Stowlet.History");

    HistoryFixture()
    {
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
    }
    ~HistoryFixture() override
    {
        if (history)
            history->Delete();
        history.reset();
        ConfigClient::detach();
    }

    std::shared_ptr<History> load()
    {
        history = std::make_shared<History>();
        history->setMyRoot(historyKey);
        return history;
    }

    // Keys below the history's section.
    static QString key(const QString& below) { return historyKey + QLatin1Char('.') + below; }
    void set(const QString& below, const QVariant& value) { tree->SetContent(value, key(below)); }
    QVariant stored(const QString& below) const { return tree->GetContent(key(below)); }
    bool exists(const QString& below) const { return bool(ConfigClient::root().Entry(key(below))); }
    // The key's content type; "(missing)" when there is no key.
    QString typeOf(const QString& below) const
    {
        const ConfigEntryRef found = ConfigClient::root().Entry(key(below));
        return found ? found.ContentType() : QStringLiteral("(missing)");
    }
    void remove(const QString& below)
    {
        if (exists(below))
            tree->Remove(key(below));
    }

    // Runs a table of settings on one owner whose keys are below `prefix` (below the history's
    // key); nothing is logged.
    template <typename Owner>
    void checkSettings(Owner& owner, const QString& prefix, const QList<SettingCase<Owner>>& cases)
    {
        for (const SettingCase<Owner>& c : cases) {
            SCOPED_TRACE(c.key);
            const QString below = prefix + QString::fromLatin1(c.key);
            remove(below); // another setting's read may have made it
            const QVariant missing = c.read(owner);
            if (c.missing.isValid()) {
                EXPECT_EQ(missing, c.missing);
            }
            EXPECT_EQ(typeOf(below), QString::fromLatin1(c.createdType));
            if (!c.write)
                continue;
            remove(below);
            c.write(owner);
            EXPECT_EQ(c.read(owner), c.written);
            EXPECT_EQ(typeOf(below), QString::fromLatin1(c.writtenType));
        }
        EXPECT_TRUE(log->takeLines().isEmpty());
    }

    ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<History> history;
};

} // namespace qv::test
