/*
 * Answers a mirror's questions from the one change journal: the changes since a number, or the
 * whole tree in pages. Changes lists the tree's entries in m_pending as weak pointers, and
 * NextPage walks them with m_next. Both fields belong to one paging at a time, so asking for the
 * whole tree again starts over.
 */
#include "config/ConfigMirrorFeed.h"

#include "config/ConfigChangeJournal.h"
#include "config/ConfigChildList.h"
#include "config/ConfigEntry.h"
#include "config/ConfigLog.h"

namespace qv {

QString ConfigMirrorFeed::Published()
{
    QString error;
    const QString path = ConfigChangeJournal::instance().beaconPath(&error);
    if (path.isEmpty())
        qCWarning(lcConfig) << "the change number cannot be published:" << error;
    return path;
}

QVariantList ConfigMirrorFeed::Changes(const QVariant& since)
{
    ConfigChangeJournal& journal = ConfigChangeJournal::instance();
    const quint64 number = quint64(since.toDouble());
    if (!journal.needsWholeTree(number)) {
        QVariantList answer = journal.changesSince(number);
        answer.append(false);
        return answer;
    }
    m_pending = journal.sharedEntries();
    m_next = 0;
    const QVariantList first = NextPage();
    // NextPage resets both fields after the last entry, so 0 < 0 says that no page follows.
    return { double(journal.number()), true, first, m_next < m_pending.size() };
}

QVariantList ConfigMirrorFeed::NextPage()
{
    ConfigChangeJournal& journal = ConfigChangeJournal::instance();
    ConfigStatePage page;
    // The limits are tested before an entry is added, so the last one may carry the page past
    // them.
    while (m_next < m_pending.size()
        && (page.count() == 0 || (page.valueCount() < pageValues && page.textLength() < pageCharacters))) {
        // An entry that has ended since the tree was listed is no longer in it.
        const auto entry = m_pending[m_next++].lock();
        if (!entry)
            continue;
        page.append(journal.stateOf(*entry));
    }
    if (m_next >= m_pending.size()) {
        m_pending.clear();
        m_next = 0;
    }
    return page.toValue().toList();
}

double ConfigMirrorFeed::IdOf(const ObjectHandle& entry)
{
    return double(ConfigChangeJournal::instance().idOf(entry.localAs<ConfigEntry>()));
}

ObjectHandle ConfigMirrorFeed::EntryById(const QVariant& id)
{
    const auto entry = ConfigChangeJournal::instance().entryById(quint64(id.toDouble()));
    return entry ? entry->handle() : ObjectHandle();
}

} // namespace qv
