/*
 * Turns a busy failure into words for a person. is() decides whether a failure counts as busy,
 * held() works out which file is meant from the failure's text, and the text methods put that
 * answer into a sentence. held() does not check for busy itself, so callers test with is() first,
 * as textOr() does.
 */
#include "controlpanel/shell/BusyAnswer.h"

#include "interfaces/PeriodRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Profile.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {

    QString description(const std::exception& failure)
    {
        if (const auto* store = dynamic_cast<const outlook::Error*>(&failure))
            return store->description();
        if (const auto* answer = dynamic_cast<const AutomationError*>(&failure))
            return answer->description();
        return QString::fromLocal8Bit(failure.what());
    }

    QString normalPath(const QString& path)
    {
        // Made absolute and cleaned so that different spellings of one path compare equal; letter
        // case still counts.
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }

    // The period whose store file the path is, by its folder name; empty when the archive holds
    // none such or cannot be asked now.
    QString periodOf(const QString& file, const HistoryRef& archive)
    {
        if (archive.isNull())
            return QString();
        // Asking the archive may itself fail, and that must not replace the busy message being
        // made.
        try {
            for (const PeriodRef& period : archive.Periods().Items()) {
                if (normalPath(period.FullFileName()) == file)
                    return period.FolderName();
            }
        } catch (const std::exception&) {
            // The file is named all the same.
        }
        return QString();
    }

    const QString s_mailbox = QStringLiteral("the mail client's mailbox");
    const QString s_closeMailClient = QStringLiteral("close the mail client or try again");
    const QString s_closeOther = QStringLiteral("another program holds it: close that program or try again");

} // namespace

bool BusyAnswer::is(const std::exception& failure)
{
    if (const auto* store = dynamic_cast<const outlook::Error*>(&failure))
        return store->isBusy();
    // The number alone is not enough: the text must describe a busy file as well, or other
    // automation failures would be told as busy.
    if (const auto* answer = dynamic_cast<const AutomationError*>(&failure))
        return answer->number() == AutomationError::AutomationFailure
            && outlook::Error::describesBusy(answer->description());
    return false;
}

BusyAnswer::Held BusyAnswer::held(const std::exception& failure, const HistoryRef& archive)
{
    const QString named = outlook::Error::busyFile(description(failure));
    if (named.isEmpty())
        return { QStringLiteral("a store file"), s_closeOther };
    const QString file = normalPath(named);
    // Tested before the periods, so a held mailbox is named without a call to the archive.
    if (file == normalPath(outlook::Profile::mailboxPath()))
        return { s_mailbox, s_closeMailClient };
    const QString period = periodOf(file, archive);
    // Without a period the whole path is shown, to let the person find the file; with one, the
    // file name is enough.
    if (period.isEmpty())
        return { QStringLiteral("the store file %1").arg(QDir::toNativeSeparators(named)), s_closeOther };
    // Both values go into one arg() call, so a "%2" within a file name is not taken for a place to
    // fill.
    return { QStringLiteral("the archive store file %1 of period %2").arg(QFileInfo(named).fileName(), period),
        s_closeOther };
}

QString BusyAnswer::notKnown(const Held& busy)
{
    return QStringLiteral("Not known now: %1 is busy (%2)").arg(busy.what, busy.toDo);
}

QString BusyAnswer::shownText(const std::exception& failure, const HistoryRef& archive)
{
    return notKnown(held(failure, archive));
}

QString BusyAnswer::shownText()
{
    // Needs neither failure nor archive, as the caller already knows which file is held.
    return notKnown({ s_mailbox, s_closeMailClient });
}

QString BusyAnswer::actionText(const QString& action, const std::exception& failure, const HistoryRef& archive)
{
    const Held busy = held(failure, archive);
    return QStringLiteral("%1 could not be done now: %2 is busy (%3)").arg(action, busy.what, busy.toDo);
}

QString BusyAnswer::shortText()
{
    return QStringLiteral("Busy");
}

} // namespace qv
