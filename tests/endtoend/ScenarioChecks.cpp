/*
 * Compares two readings of the test mailbox and its archive, taken before and after a run, and
 * returns one line of text for each discrepancy, so an empty list means the check passed. Sources
 * and copies are joined by item key, and the helpers at the top decide from an item's kind and
 * dates which periods and dated stores its copies belong in. Two checks look past those readings:
 * one opens the store files themselves as SQLite databases, the other compares the configuration's
 * history records with the attached stores. Both of these take the folder from storePath, which
 * the fixture or test must set first. The remaining functions count or pick items so that
 * scenarios can set up edits and compare totals.
 */
#include "tests/endtoend/ScenarioChecks.h"

#include "engine/core/FileDate.h"
#include "interfaces/ConfigClient.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/NameSpace.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/RegionalSettings.h"
#include "tests/support/ScenarioEngine.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace qv::test {

namespace {

    // Kinds with a first and a last date that can reach over several years, so one item may
    // rightly have a copy in more than one period.
    const QSet<QString> s_spanning { QStringLiteral("AppointmentItem"), QStringLiteral("TaskItem") };
    // Kinds routed by their last date instead of their first. expectedPeriods and the store name
    // check in filingProblems must both make this choice, or period and store would be judged by
    // different dates.
    const QSet<QString> s_datedByLast { QStringLiteral("ContactItem"), QStringLiteral("DistListItem") };
    // Kinds that carry user properties, and so an identity.
    const QSet<QString> s_identified { QStringLiteral("PostItem"), QStringLiteral("AppointmentItem"),
        QStringLiteral("ContactItem"), QStringLiteral("DistListItem"), QStringLiteral("NoteItem"),
        QStringLiteral("TaskItem"), QStringLiteral("JournalItem"), QStringLiteral("DocumentItem") };
    // Kinds whose edited version is archived beside the earlier copies: mail (looked up by its text
    // as well), contacts and distribution lists (by rule).
    const QSet<QString> s_keptBeside { QStringLiteral("MailItem"), QStringLiteral("ContactItem"),
        QStringLiteral("DistListItem") };
    // The mail agents' templates name monthly stores by the month ('@mmm'), the others yearly ones.
    const QSet<QString> s_monthly { QStringLiteral("Received Emails"), QStringLiteral("Sent Emails") };

    // Builds a period's top folder name, for example "File-2024" for 2024. periodYear reads the
    // year back, so the two must change together.
    QString periodName(int year)
    {
        return QStringLiteral("File-%1").arg(year);
    }

    // Takes the digits after the first dash: "File-2024" gives 2024. Text that is no number gives
    // 0, as toInt does on failure.
    int periodYear(const QString& name)
    {
        return name.mid(name.indexOf(QLatin1Char('-')) + 1).toInt();
    }

    // Remote items are never filed. The checks therefore expect no copies of them and do not
    // demand one when such an item disappears.
    bool archivable(const ScenarioArchive::Source& source)
    {
        return source.typeName != QLatin1String("RemoteItem");
    }

    // The moment before which an item is old for its agent's purge: now less the agent's days, as
    // the engine reckons it (taken after the purge, so a little later than the engine's own).
    QDateTime cutoffFor(const QString& agent)
    {
        // Agents with monthly stores purge after 30 days, the others after 365.
        const int days = s_monthly.contains(agent) ? 30 : 365;
        return QDateTime::currentDateTime().addSecs(-qint64(days) * 86400);
    }

    // Whether the copies' periods are those the item's dates name. A span goes to the periods that
    // exist when it is filed and to the period of its first date, so a period made later for
    // another item may lack it: each period at most once, its first date's period among them.
    bool placedAsRouted(const ScenarioArchive::Source& source, const QStringList& periods, const QStringList& touched)
    {
        // Both lists arrive sorted, so plain equality compares them as sets while still catching a
        // second copy in one period. An empty expectation, for a remote or undated item, is met
        // only by having no copies at all.
        if (!s_spanning.contains(source.typeName) || touched.isEmpty())
            return periods == touched;
        // For an item running from December 2023 to January 2025, copies in File-2023 and
        // File-2025 pass even if File-2024 exists by now. Copies in File-2024 and File-2025 alone
        // fail, because the first date's period is missing.
        const QString own = periodName(AutomationDateTime::year(source.first));
        const bool distinct = QSet<QString>(periods.cbegin(), periods.cend()).size() == periods.size();
        const bool inSpan = std::all_of(
            periods.cbegin(), periods.cend(), [&](const QString& period) { return touched.contains(period); });
        return distinct && inSpan && periods.contains(own);
    }

    // Puts agent and item key in front of the problem, so a failed comparison against an empty
    // list shows which item to look at.
    QString describe(const ScenarioArchive::Source& source, const QString& problem)
    {
        return source.agent + QStringLiteral(": ") + source.key + QStringLiteral(": ") + problem;
    }

} // namespace

QMap<QString, int> ScenarioChecks::watched()
{
    // The agent plans are the single source of these names and folder types. The per-agent counts
    // below take their keys from here, so an agent added to the plans appears in them as well.
    QMap<QString, int> out;
    for (const ScenarioEngine::AgentPlan& plan : ScenarioEngine::agentPlans())
        out.insert(plan.name, plan.folderType);
    return out;
}

QMap<QString, bool> ScenarioChecks::recursing()
{
    // The received-mail template files the Inbox's sub-folders too.
    return { { QStringLiteral("Received Emails"), true } };
}

ScenarioArchive ScenarioChecks::readWatched()
{
    return ScenarioArchive::read(watched(), recursing());
}

QString ScenarioChecks::testStorePath()
{
    return QDir(qEnvironmentVariable("QV_TEST_HOME")).filePath(QStringLiteral("stores"));
}

// Works out the routing independently of where copies were found. Only spanning kinds depend on
// the periods passed in; for the other kinds the result is the one period of their routing date,
// whether or not it exists yet.
QStringList ScenarioChecks::expectedPeriods(const ScenarioArchive::Source& source, const QStringList& periods)
{
    if (!archivable(source) || !source.dated)
        return {};
    if (!s_spanning.contains(source.typeName)) {
        // A contact with first date in 2022 and last date in 2024 is expected in File-2024; a mail
        // with the same dates would be expected in File-2022.
        const AutomationDate date = s_datedByLast.contains(source.typeName) ? source.last : source.first;
        return { periodName(AutomationDateTime::year(date)) };
    }
    // The span test is left to the engine's own FileDate, including its handling of items without
    // an end date, so the expectation follows the same overlap rule.
    FileDate span;
    span.setFirst(source.first);
    span.setLast(source.last);
    span.setNoEndDate(source.noEndDate);
    QStringList touched;
    for (const QString& period : periods) {
        const int year = periodYear(period);
        // A period covers its whole calendar year, from the start of 1 January to the last second
        // of 31 December, matching the dates in the store file names.
        if (span.hitTest(*AutomationDateTime::make(year, 1, 1), *AutomationDateTime::make(year, 12, 31, 23, 59, 59)))
            touched << period;
    }
    // The period of the first date is made when missing; no other is.
    const QString own = periodName(AutomationDateTime::year(source.first));
    if (!touched.contains(own))
        touched << own;
    // Callers compare this with a sorted list of the copies' periods, and the first date's period
    // may just have been appended out of order.
    touched.sort();
    return touched;
}

QStringList ScenarioChecks::filingProblems(const ScenarioArchive& before, const ScenarioArchive& filed) const
{
    QStringList problems;
    // Routing dates come from the earlier reading because filing stamps an identity on the source,
    // which renews its modification time. Judged by the later dates, a contact last changed in
    // 2023 would seem to belong in the current year.
    const QMap<QString, ScenarioArchive::Source> dates = before.sourcesByKey();
    const QMultiMap<QString, ScenarioArchive::Copy> copies = filed.copiesByKey();
    const QMap<QString, ScenarioArchive::Source> sources = filed.sourcesByKey();
    for (const ScenarioArchive::Source& source : filed.sources) {
        const QList<ScenarioArchive::Copy> held = copies.values(source.key);
        QStringList periods;
        for (const ScenarioArchive::Copy& copy : held)
            periods << copy.period;
        // A period is listed once per copy, so duplicates survive the sort and make the comparison
        // fail.
        periods.sort();
        const QStringList touched = expectedPeriods(dates.value(source.key), filed.periods);
        const bool placed = placedAsRouted(dates.value(source.key), periods, touched);
        if (!placed)
            problems << describe(source,
                QStringLiteral("copies in [") + periods.join(u',') + QStringLiteral("], its dates name [")
                    + touched.join(u',') + u']');
        if (s_identified.contains(source.typeName) && source.identity.isEmpty())
            problems << describe(source, QStringLiteral("source carries no identity"));
        for (const ScenarioArchive::Copy& copy : held) {
            const QString where = copy.period + u'/' + copy.agent + u'/' + copy.store + QStringLiteral(": ");
            if (copy.agent != source.agent)
                problems << describe(source, where + QStringLiteral("in another agent's folder"));
            // The same date choice as in expectedPeriods, here needed for the month that names the
            // store.
            const AutomationDate routed = s_datedByLast.contains(source.typeName) ? dates.value(source.key).last
                                                                                  : dates.value(source.key).first;
            // Monthly stores are named by the routing date's month in the regional settings.
            // Yearly stores take the year from the period holding the copy, not from the item: a
            // task running from 2024 into 2025 belongs in store 2024 of File-2024 and in store
            // 2025 of File-2025.
            const QString store = s_monthly.contains(source.agent)
                ? RegionalSettings::monthName(AutomationDateTime::month(routed), true)
                : QString::number(periodYear(copy.period));
            if (copy.store != store)
                problems << describe(source, where + QStringLiteral("store should be ") + store);
            if (copy.body != source.body)
                problems << describe(source, where + QStringLiteral("text differs"));
            // Compared for every kind. Where neither side has an identity, the two empty values
            // agree.
            if (copy.identity != source.identity)
                problems << describe(source,
                    where + QStringLiteral("identity '") + copy.identity
                        + QStringLiteral("' differs from the source's '") + source.identity + u'\'');
            if (s_identified.contains(source.typeName) && !copy.modStamped)
                problems << describe(source, where + QStringLiteral("no modification stamp"));
            // The category list is split and matched entry by entry, because a plain text search
            // would accept the path of a sub-folder as that of its parent.
            if (!copy.categories.split(QStringLiteral(", ")).contains(QStringLiteral("S:") + source.folderPath))
                problems << describe(source, where + QStringLiteral("categories '") + copy.categories + u'\'');
        }
    }
    // The loop above finds copies through their sources and so can't see a copy whose key no
    // source has. This pass starts from the copies instead.
    for (const ScenarioArchive::Copy& copy : filed.copies) {
        if (!sources.contains(copy.key))
            problems << copy.agent + QStringLiteral(": ") + copy.key + QStringLiteral(": copy without a source");
    }
    return problems;
}

QStringList ScenarioChecks::storeFileProblems(const ScenarioArchive& archive) const
{
    QStringList problems;
    const QStringList files = QDir(storePath).entryList({ QStringLiteral("*.pst") }, QDir::Files, QDir::Name);
    if (files.size() != archive.periods.size())
        problems << QStringLiteral("%1 store files for %2 periods").arg(files.size()).arg(archive.periods.size());
    // A valid name looks like 20240101000000-20241231235959-20250102030405.pst. The two years are
    // captured separately because the pattern alone would accept a file that starts in 2023 and
    // ends in 2024.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})0101000000-(\\d{4})1231235959-\\d{14}\\.pst$"));
    QStringList years;
    for (const QString& file : files) {
        const QRegularExpressionMatch match = pattern.match(file);
        if (!match.hasMatch() || match.captured(1) != match.captured(2))
            problems << file + QStringLiteral(": not named by a year's dates");
        // A name that doesn't match still adds an entry, File-0, so it also shows up in the
        // comparison of years with periods below.
        years << periodName(match.captured(1).toInt());
        if (!intact(QDir(storePath).filePath(file)))
            problems << file + QStringLiteral(": integrity check failed");
    }
    // Sorted lists are compared, not sets, so two files for the same year are reported even when
    // the number of files happens to equal the number of periods.
    QStringList periods = archive.periods;
    periods.sort();
    years.sort();
    if (years != periods)
        problems << QStringLiteral("store files for ") + years.join(u',') + QStringLiteral(", periods ")
                + periods.join(u',');
    return problems;
}

// Walks the records from period to agent store to dated store and compares each level with the
// attached file. It reads through ConfigClient, which the fixtures attach beforehand, and opens an
// Outlook session of its own that is quit before returning.
QStringList ScenarioChecks::recordProblems() const
{
    QStringList problems;
    // Treats a missing entry and one marked "Empty" alike as having no children, so the loops
    // below need no checks of their own.
    const auto children = [](const ConfigEntryRef& list) {
        return list && list.ContentType() != QLatin1String("Empty") ? list.ConfigEntries() : QList<ConfigEntryRef>();
    };
    const auto application = outlook::Application::create();
    const auto session = application->session();
    const ConfigEntryRef periods = ConfigClient::root().Entry(QStringLiteral("Componants.Stowlet.History.Periods"));
    for (const ConfigEntryRef& period : children(periods)) {
        const QString file = period.GetContent(QStringLiteral("FileName")).toString();
        const auto top = session->storeFolder(QDir(storePath).filePath(file));
        // Without the store's top folder there is nothing to compare the agent records with, so
        // the rest of this period is skipped.
        if (!top) {
            problems << QStringLiteral("period %1: its store %2 is not attached").arg(period.Name(), file);
            continue;
        }
        // Starts afresh for each period: an agent may appear in every period, but only once within
        // one.
        QSet<QString> agents;
        for (const ConfigEntryRef& agentStore : children(period.Entry(QStringLiteral("AgentStores")))) {
            const QString agent = agentStore.GetContent(QStringLiteral("FolderName")).toString();
            const QString where = top->name() + QLatin1Char('/') + agent;
            // A record without a name is reported as such and never as a duplicate, since several
            // unnamed records would otherwise all look like the same agent.
            if (agent.isEmpty())
                problems << top->name()
                        + QStringLiteral(": agent store record %1 names no agent").arg(agentStore.Name());
            else if (agents.contains(agent))
                problems << where + QStringLiteral(": recorded twice");
            agents.insert(agent);
            // Half-made records are counted too, so one of them can be reported for its missing
            // format and again through a difference in the totals.
            int recorded = 0;
            for (const ConfigEntryRef& store : children(agentStore.Entry(QStringLiteral("Stores")))) {
                ++recorded;
                if (store.GetContent(QStringLiteral("FolderFormat")).toString().isEmpty())
                    problems << where + QStringLiteral(": half-made store record ") + store.Name();
            }
            // A missing agent folder counts as holding no stores. It is a problem only if the
            // configuration records some for it.
            const auto folder = top->folders()->item(agent);
            const int held = folder ? folder->folders()->count() : 0;
            if (recorded != held)
                problems << where + QStringLiteral(": %1 stores recorded, %2 in the file").arg(recorded).arg(held);
        }
    }
    application->quit();
    return problems;
}

bool ScenarioChecks::intact(const QString& path)
{
    // A connection name of its own for each path keeps this check away from the default connection
    // and from checks of other files.
    const QString name = QStringLiteral("integrity ") + path;
    bool ok = false;
    {
        // The inner scope destroys the query and the database handle before removeDatabase runs;
        // Qt requires that no handle to the connection is still in use at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only mode keeps the check from altering the file, and from creating an empty one
        // where none exists. A file that can't be opened leaves the answer false.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            // SQLite answers a single row "ok" for a sound database and rows describing the damage
            // otherwise, so the first row decides.
            ok = query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next()
                && query.value(0).toString() == QLatin1String("ok");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Sorts every source into one of three cases: not edited, edited with the old copies kept, or
// edited with the copies replaced. Each case is judged from three numbers: the copies now, those
// whose entry ID existed before, and those holding the edited text given in body.
QStringList ScenarioChecks::updateProblems(
    const ScenarioArchive& before, const ScenarioArchive& after, const QSet<QString>& edited, const QString& body)
{
    QStringList problems;
    const QMultiMap<QString, ScenarioArchive::Copy> old = before.copiesByKey();
    const QMultiMap<QString, ScenarioArchive::Copy> now = after.copiesByKey();
    for (const ScenarioArchive::Source& source : after.sources) {
        const QList<ScenarioArchive::Copy> was = old.values(source.key);
        const QList<ScenarioArchive::Copy> is = now.values(source.key);
        // Entry IDs tell a copy that stayed from one deleted and made again with the same content,
        // which the number of copies alone would not show.
        QSet<QString> wasIDs;
        for (const ScenarioArchive::Copy& copy : was)
            wasIDs.insert(copy.entryID);
        int withBody = 0;
        int kept = 0;
        for (const ScenarioArchive::Copy& copy : is) {
            withBody += copy.body == body ? 1 : 0;
            // For an edited contact with one earlier copy, the expected result is two copies now,
            // one of them kept and one with the new text.
            kept += wasIDs.contains(copy.entryID) ? 1 : 0;
        }
        const auto expect = [&](bool holds, const QString& problem) {
            if (!holds)
                problems << describe(
                    source, problem + QStringLiteral(" (%1 copies, %2 before)").arg(is.size()).arg(was.size()));
        };
        if (!edited.contains(source.key)) {
            // A copy that holds the item stands for it: nothing is copied again.
            expect(is.size() == was.size(), QStringLiteral("unchanged, yet its copies changed in number"));
            expect(kept == was.size(), QStringLiteral("unchanged, yet its copies were replaced"));
        } else if (s_keptBeside.contains(source.typeName)) {
            // Not found by its text (mail), or kept by rule (contacts): the edit is archived beside
            // the earlier copies.
            expect(is.size() == was.size() + 1 && kept == was.size() && withBody == 1,
                QStringLiteral("the edit is not one more copy beside the earlier ones"));
        } else {
            // Here every copy must hold the new text, so a task with two copies needs two with the
            // edit. Entry IDs are not examined: a copy rewritten in place and one made anew both
            // pass.
            expect(is.size() == was.size() && withBody == is.size(),
                QStringLiteral("the edit did not replace the copies"));
        }
    }
    return problems;
}

// Looks only at items that disappeared between the readings. An old item that the purge left in
// place is not reported here, which is why the scenarios compare what was purged separately.
QStringList ScenarioChecks::purgeProblems(
    const ScenarioArchive& before, const ScenarioArchive& after, const QSet<QString>& changed)
{
    QStringList problems;
    const QMap<QString, ScenarioArchive::Source> left = after.sourcesByKey();
    const QMultiMap<QString, ScenarioArchive::Copy> copies = after.copiesByKey();
    for (const ScenarioArchive::Source& source : before.sources) {
        if (left.contains(source.key))
            continue;
        if (changed.contains(source.key))
            problems << describe(source, QStringLiteral("purged though changed since the last filing"));
        if (source.flagStatus == 2)
            problems << describe(source, QStringLiteral("purged though flagged for follow-up"));
        // Without an end date there is no meaningful last date. The blank value only fills the
        // variable, as the next condition reports such an item before comparing it.
        const QDateTime newest = AutomationDateTime::toDateTime(source.noEndDate ? AutomationDate {} : source.last);
        // The cutoff is reckoned after the purge and so lies no earlier than the engine's. An item
        // the engine found old by the same number of days is therefore not reported as too new.
        if (source.noEndDate || newest >= cutoffFor(source.agent))
            problems << describe(source, QStringLiteral("purged though not old"));
        if (!archivable(source))
            continue;
        // One copy with the source's text is enough, even for a spanning item that has copies in
        // several periods.
        bool equivalent = false;
        for (const ScenarioArchive::Copy& copy : copies.values(source.key))
            equivalent = equivalent || copy.body == source.body;
        if (!equivalent)
            problems << describe(source, QStringLiteral("purged without an equivalent copy"));
    }
    return problems;
}

QStringList ScenarioChecks::lossProblems(const ScenarioArchive& before, const ScenarioArchive& after)
{
    QStringList problems;
    const QMap<QString, ScenarioArchive::Source> left = after.sourcesByKey();
    const QMultiMap<QString, ScenarioArchive::Copy> copies = after.copiesByKey();
    for (const ScenarioArchive::Source& source : before.sources) {
        const QList<ScenarioArchive::Copy> held = copies.values(source.key);
        QSet<QString> periods;
        for (const ScenarioArchive::Copy& copy : held) {
            // Checked for every earlier item, including those still in their folder, since a
            // repeated filing after an interruption would show as a second copy in the same
            // period.
            if (periods.contains(copy.period))
                problems << describe(source, copy.period + QStringLiteral(": archived twice"));
            periods.insert(copy.period);
        }
        // Loss can only concern an item that has left its folder and could have been archived.
        if (left.contains(source.key) || !archivable(source))
            continue;
        bool equivalent = false;
        for (const ScenarioArchive::Copy& copy : held)
            equivalent = equivalent || copy.body == source.body;
        if (!equivalent)
            problems << describe(source, QStringLiteral("lost: gone from its folder without an equivalent copy"));
    }
    return problems;
}

QMap<QString, qint32> ScenarioChecks::changedSince(const ScenarioArchive& archive, const QDateTime& moment)
{
    QMap<QString, qint32> out;
    // Every watched agent starts at zero, so one without changes appears as an explicit 0 and the
    // result can be compared line by line with the engine's own counts.
    for (const QString& agent : watched().keys())
        out.insert(agent, 0);
    for (const ScenarioArchive::Source& source : archive.sources) {
        if (source.modified >= moment)
            ++out[source.agent];
    }
    return out;
}

QMap<QString, qint32> ScenarioChecks::itemsPerAgent(const ScenarioArchive& archive)
{
    QMap<QString, qint32> out;
    for (const QString& agent : watched().keys())
        out.insert(agent, 0);
    for (const ScenarioArchive::Source& source : archive.sources)
        ++out[source.agent];
    return out;
}

QMap<QString, int> ScenarioChecks::goneByAgent(const ScenarioArchive& before, const ScenarioArchive& after)
{
    // Unlike the two counts above, this starts empty: an agent that lost nothing has no entry.
    QMap<QString, int> out;
    const QMap<QString, ScenarioArchive::Source> left = after.sourcesByKey();
    for (const ScenarioArchive::Source& source : before.sources) {
        if (!left.contains(source.key))
            ++out[source.agent];
    }
    return out;
}

QStringList ScenarioChecks::entryIDs(const ScenarioArchive& archive)
{
    QStringList out;
    for (const ScenarioArchive::Copy& copy : archive.copies)
        out << copy.entryID;
    // Sorted so that two readings holding the same copies compare equal whatever order they were
    // read in.
    out.sort();
    return out;
}

QSet<QString> ScenarioChecks::everyNth(const ScenarioArchive& archive, int n, const QSet<QString>& except)
{
    QStringList keys;
    for (const ScenarioArchive::Source& source : archive.sources) {
        if (archivable(source) && !except.contains(source.key))
            keys << source.key;
    }
    // Sorting makes the choice depend on the keys alone and not on reading order. With ten keys
    // and n = 4, those at positions 0, 4 and 8 are chosen; n must be positive for the loop to
    // advance.
    keys.sort();
    QSet<QString> chosen;
    for (int i = 0; i < keys.size(); i += n)
        chosen.insert(keys.at(i));
    return chosen;
}

} // namespace qv::test
