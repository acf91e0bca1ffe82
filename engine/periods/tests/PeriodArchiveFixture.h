#pragma once

// A small archive in a mail client profile of its own: the history on a local configuration tree,
// one-year periods from 2000 with their store files in a store path, a backup path, and a
// recording error log.

#include "engine/periods/Period.h"

#include "config/ConfigEntry.h"
#include "engine/core/EngineRoot.h"
#include "engine/history/History.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/RecordingErrorLog.h"

#include <QDir>

// Readable failure output for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qv::test {

inline AutomationDate at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return *AutomationDateTime::make(year, month, day, hour, minute, second);
}

inline QDateTime localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The engine root as the archive model sees it: only its session matters here.
class SessionRoot : public EngineRoot
{
public:
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return session; }
    bool releaseOutlook() override { return true; }
    std::shared_ptr<Monitor> monitor() const override { return nullptr; }
    qint16 notify(QVariant&, QVariant&) override { return 0; }
    bool backupEnabled() const override { return false; }
    bool run() override { return false; }
    void setRun(bool) override { }
    bool freeze() const override { return false; }
    QString logging() override { return QString(); }
    bool fileDisabled() override { return false; }
    bool importDisabled() override { return false; }
    bool purgeDisabled() override { return false; }
    std::shared_ptr<EngineHistory> history() override { return nullptr; }
    ObjectHandle automationHandle() override { return {}; }

    std::shared_ptr<outlook::NameSpace> session;
};

class PeriodArchiveFixture : public OutlookFixture
{
protected:
    static inline const QString historyKey = QStringLiteral("Componants.Stowlet.History");
    static inline const QString subject = QStringLiteral("Stowlet Period Structure");

    void SetUp() override
    {
        OutlookFixture::SetUp();
        AutomationBus::instance().registerClass(
            QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return std::make_shared<ConfigEntry>(); });
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        HistoryPeriod::setFactory([] { return std::make_shared<Period>(); });
        QDir().mkpath(storePath());
        QDir().mkpath(backupPath());
        set(QStringLiteral("Name"), QStringLiteral("History"));
        set(QStringLiteral("StorePath"), storePath());
        set(QStringLiteral("BackupPath"), backupPath());
        set(QStringLiteral("PeriodUnits"), QStringLiteral("Year"));
        set(QStringLiteral("PeriodCount"), QVariant::fromValue(qint16(1)));
        set(QStringLiteral("PeriodReferenceDate"), QVariant::fromValue(at(2000, 1, 1)));
        set(QStringLiteral("PeriodFormat"), QStringLiteral("File-'@yyyy'"));
        tree->SetContent(subject, QStringLiteral("Componants.Stowlet.Strings.StructureSubject"));
        root->session = m_session;
        load();
    }
    // The history as the engine loads it at start.
    void load()
    {
        if (history)
            history->Delete();
        history = std::make_shared<History>();
        history->setParent(root);
        history->setMyRoot(historyKey);
    }
    void TearDown() override
    {
        outlook::Items::clearRestrictFailures();
        outlook::Folder::clearRenameRefusals();
        if (history)
            history->Delete();
        history.reset();
        HistoryPeriod::setFactory(nullptr);
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    QString storePath() const { return path(QStringLiteral("stores")); }
    QString backupPath() const { return path(QStringLiteral("backup")); }
    void set(const QString& key, const QVariant& value)
    {
        tree->SetContent(value, historyKey + QLatin1Char('.') + key);
    }
    QVariant setting(const QString& key) const { return tree->GetContent(historyKey + QLatin1Char('.') + key); }
    bool exists(const QString& reference) const { return bool(ConfigClient::root().Entry(reference)); }
    QStringList children(const QString& reference) const
    {
        QStringList names;
        if (const ConfigEntryRef list = ConfigClient::root().Entry(reference)) {
            for (const ConfigEntryRef& child : list.ConfigEntries())
                names << child.Name();
        }
        return names;
    }

    std::shared_ptr<Period> held(int number) const
    {
        return toHandle(history->periods()->find(QString::number(number))).localAs<Period>();
    }
    // The period of that year, made with its store and structure record.
    std::shared_ptr<Period> create(int year)
    {
        return std::dynamic_pointer_cast<Period>(history->CreateNewPeriod(at(year, 6, 15)));
    }
    // A saved post item in the folder, last modified at that moment.
    static std::shared_ptr<outlook::Item> post(
        const std::shared_ptr<outlook::Folder>& folder, const QDateTime& modified)
    {
        const auto item = folder->items()->add(outlook::Folder::PostItems);
        item->setSubject(QStringLiteral("Item"));
        item->save();
        item->overrideTimes(modified, modified);
        return item;
    }
    // The store's structure record, dated back so that it does not stand for the newest change.
    static void ageRecords(const std::shared_ptr<outlook::Folder>& folder, const QDateTime& modified)
    {
        const auto items = folder->items();
        for (const auto& item : *items)
            item->overrideTimes(modified, modified);
    }

    ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<SessionRoot> root = std::make_shared<SessionRoot>();
    std::shared_ptr<History> history;
};

} // namespace qv::test
