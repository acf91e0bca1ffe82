#pragma once

#include "engine/core/LoggedBusy.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>

namespace qv::outlook {
class Application;
class NameSpace;
} // namespace qv::outlook

namespace qv {

// The engine's session with the mail client: the application and its "MAPI" namespace, made on
// first use and let go after every tick of the file timer. Failures to make them are logged
// under the root's module ("Outlook", "NameSpace") and leave nullptr. While the mail client holds
// its mailbox, that busy failure is logged once, when the hold is first met: every later use
// meets the same hold, until a session is made again. A hold just met is taken as lasting a
// moment (busyMemoryMs): what asks for the session meanwhile gets none at once, instead of
// waiting for the mailbox again.
class OutlookSession
{
public:
    // The session could not be made because the mail client holds its mailbox: that busy failure,
    // already logged. What needed the session gives up for now without a line of its own, and a
    // caller on the bus is told what is busy.
    class Busy : public LoggedBusy
    {
    public:
        explicit Busy(const outlook::Error& failure)
            : LoggedBusy(failure)
        {
        }
    };

    static constexpr qint64 busyMemoryMs = 1000;

    std::shared_ptr<outlook::Application> application();
    std::shared_ptr<outlook::NameSpace> nameSpace();
    // The session, or the failure that kept it from being made: Busy for the mail client's held
    // mailbox, AutomationError 91 for any other (logged).
    std::shared_ptr<outlook::NameSpace> requiredNameSpace();
    void release();

private:
    std::shared_ptr<outlook::Application> m_application;
    std::shared_ptr<outlook::NameSpace> m_nameSpace;
    // Why the last attempt made no session, when that was the mailbox's hold, and since when.
    std::optional<outlook::Error> m_busy;
    QElapsedTimer m_busySince;
    // Whether the hold in hand has been logged.
    bool m_busyLogged = false;
};

} // namespace qv
