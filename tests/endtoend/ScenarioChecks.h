#pragma once

#include "tests/support/ScenarioArchive.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace qv::test {

// The checks of the scenarios over two readings of the mailbox and the archive. Each check answers
// the problems it found, one line each, so that a failure names the items.
class ScenarioChecks
{
public:
    // The agents' watched default folders, by agent name, and the agents that take sub-folders.
    static QMap<QString, int> watched();
    static QMap<QString, bool> recursing();
    // The mailbox and the archive as the agents' watched folders show them now.
    static ScenarioArchive readWatched();
    // The folder of the store files in the test's private home.
    static QString testStorePath();

    // Every watched item has one copy in each period its dates route it to (appointments and tasks:
    // the periods their span touches, at least that of their first date; contacts by their last
    // change; the rest by their date), in
    // its agent's folder and the dated store that the agent's template names, with the source's text,
    // identity, modification stamp and folder category; no copy without its source. `before` holds
    // the items' dates as the run met them.
    QStringList filingProblems(const ScenarioArchive& before, const ScenarioArchive& filed) const;
    // One store file per period, named by the period's dates, each an intact SQLite file.
    QStringList storeFileProblems(const ScenarioArchive& archive) const;
    // The configuration's record of each period agrees with its store file: the file is attached,
    // each agent store names its agent, once per period, and records as many dated stores, each
    // complete, as its folder holds.
    QStringList recordProblems() const;
    // Copies of unedited items stay (appointments and tasks met again are replaced, as many as
    // before); an edit replaces the copies of the kinds found by identity, is archived as one more
    // copy beside the earlier ones for mail and contacts, and leaves the message kinds' copies.
    static QStringList updateProblems(const ScenarioArchive& before, const ScenarioArchive& after,
        const QSet<QString>& edited, const QString& body);
    // Items gone in a purge were old and had an equivalent copy (remote items: old); the items
    // changed since the last filing and flagged mail are all still there.
    static QStringList purgeProblems(
        const ScenarioArchive& before, const ScenarioArchive& after, const QSet<QString>& changed);
    // After a run with kills: each item of `before` is still in its folder or has a copy with its
    // text, and no item has more copies than its dates route it to.
    static QStringList lossProblems(const ScenarioArchive& before, const ScenarioArchive& after);

    static QMap<QString, qint32> changedSince(const ScenarioArchive& archive, const QDateTime& moment);
    static QMap<QString, qint32> itemsPerAgent(const ScenarioArchive& archive);
    static QMap<QString, int> goneByAgent(const ScenarioArchive& before, const ScenarioArchive& after);
    static QStringList entryIDs(const ScenarioArchive& archive);
    // The keys of every n-th item (by key) that can be archived and is not in `except`.
    static QSet<QString> everyNth(const ScenarioArchive& archive, int n, const QSet<QString>& except);

    // The periods an item goes to, by their top folder names.
    static QStringList expectedPeriods(const ScenarioArchive::Source& source, const QStringList& periods);
    // Whether an integrity check of the SQLite file answers "ok".
    static bool intact(const QString& path);

    QString storePath;
};

} // namespace qv::test
