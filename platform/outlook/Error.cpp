/*
 * Builds the errors of the object model and recognizes a busy store file from the description
 * alone, for callers that receive only text.
 */
#include "platform/outlook/Error.h"

namespace qv::outlook {

Error::Error(const QString& description, Kind kind)
    : std::runtime_error(description.toStdString())
    , m_description(description)
    , m_kind(kind)
{
}

namespace {
    // These two must match both texts in busy(). The second stops at the \"h\" that \"holds\" and
    // \"held\" share.
    const QLatin1String s_busyStart("Store file ");
    const QLatin1String s_busyMiddle(" is busy: another program h");
} // namespace

Error Error::busy(const QString& path, const QString& waited)
{
    const QString text = waited.isEmpty()
        ? QStringLiteral("Store file %1 is busy: another program holds it locked").arg(path)
        : QStringLiteral("Store file %1 is busy: another program held it locked longer than a wait for it lasts (%2)")
              .arg(path, waited);
    return Error(text, Kind::Busy);
}

bool Error::describesBusy(const QString& description)
{
    return !busyFile(description).isEmpty();
}

QString Error::busyFile(const QString& description)
{
    // What every busy failure of a store file says, whether it waited or not (busy()).
    if (!description.startsWith(s_busyStart))
        return QString();
    // For \"Store file /a.db is busy: ...\" the path runs from 11 to 16. A missing middle gives -1
    // and fails the check below, as an empty path does.
    const qsizetype end = description.lastIndexOf(s_busyMiddle);
    if (end <= s_busyStart.size())
        return QString();
    return description.mid(s_busyStart.size(), end - s_busyStart.size());
}

} // namespace qv::outlook
