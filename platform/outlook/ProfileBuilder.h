#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <memory>

namespace qv::outlook {

class Application;
class Folder;
class Item;

// Fills the profile of an application's session with items of every kind, for tests and demos:
// mail (flagged, flag completed, with an attachment, in a sub-folder too), posts, meeting and
// task request messages, reports, documents and remote items in the Inbox; single and recurring
// appointments (with and without an end) in the Calendar; tasks with and without dates, complete,
// recurring, and complete and recurring, in Tasks; contacts and distribution lists; notes; journal
// entries. Dates spread over the three years before the reference time; the content is the same
// on every run for the same reference time.
class ProfileBuilder
{
public:
    explicit ProfileBuilder(const std::shared_ptr<Application>& application);

    void setReferenceTime(const QDateTime& now) { m_now = now; }
    void setItemsPerKind(int count) { m_perKind = count; }
    // Builds and returns the number of items made per type name.
    QMap<QString, int> build();

private:
    std::shared_ptr<Item> add(
        const std::shared_ptr<Folder>& folder, const QString& typeName, int index, const QDateTime& when);
    QDateTime when(int index, int kind) const;

    std::shared_ptr<Application> m_application;
    QDateTime m_now = QDateTime::currentDateTime();
    int m_perKind = 3;
    QMap<QString, int> m_counts;
};

} // namespace qv::outlook
