#pragma once

// A small archive in a mail client profile of its own: the history on a local configuration tree,
// one-year periods from 2000 with their store files in a store path, a backup path, and a
// recording error log.

#include "engine/periods/Period.h"

#include "config/ConfigEntry.h"
#include "engine/core/EngineRoot.h"
#include "engine/history/History.h"
#include "engine/periods/tests/SessionRoot.h"
#include "tests/support/YearlyArchiveSettings.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <QDir>

namespace qv::test {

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
        writeYearlyArchiveSettings(*tree, historyKey, storePath(), backupPath());
        root->session = m_session;
        load();
    }
    // The history as the engine loads it at start.
    void load()
    {
        if (history)
            history->Delete();
        history = std::make_shared<History>();
        if (periodMaker)
            history->setPeriodMaker(periodMaker);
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
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    // What the histories loaded from now on make their periods with; Period when empty.
    History::PeriodMaker periodMaker;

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
