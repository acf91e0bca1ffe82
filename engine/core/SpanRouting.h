#pragma once

#include "engine/core/FileSpan.h"
#include "engine/core/RunMemo.h"
#include "platform/runtime/AutomationTypes.h"

#include <QList>
#include <functional>
#include <memory>

namespace qv {

// Where a dated item goes among the dated holders of one level of the archive (a history's
// periods, an agent store's stores), each spanning [first, last]; both levels route by this.
//
//   - An item filed by one date goes to the holder that covers the date, or to one made for it;
//   - an item filed by its span (appointments, tasks) goes to every holder its span reaches, and
//     to one made for its first date when none of those covers that date.
//
// Dates are compared to the millisecond, as FileSpan's span test compares them. A holder gives its
// span through firstEntry() and lastEntry(), read once per operation when the operation's memo is
// given (kept under the holder's key, myRoot()).
class SpanRouting
{
public:
    // Of several holders covering a date, the first or the last in their order wins.
    enum class Pick { First, Last };

    struct Span
    {
        AutomationDate first;
        AutomationDate last;
    };

    // Whether the date lies in [first, last], both ends included.
    static bool holds(AutomationDate first, AutomationDate last, AutomationDate date);

    // The holder's span, kept in the memo when there is one.
    template <typename Holder> static Span spanOf(Holder& holder, RunMemo* memo)
    {
        const auto read = [&holder] { return Span { holder.firstEntry(), holder.lastEntry() }; };
        return memo ? memo->setting<Span>(holder.myRoot(), QLatin1StringView("Span"), read) : read();
    }

    template <typename Holder> static bool covers(Holder& holder, AutomationDate date, RunMemo* memo = nullptr)
    {
        const Span span = spanOf(holder, memo);
        return holds(span.first, span.last, date);
    }

    // The holder covering the date; null when none does.
    template <typename Holder>
    static std::shared_ptr<Holder> covering(
        const QList<std::shared_ptr<Holder>>& holders, AutomationDate date, Pick pick, RunMemo* memo = nullptr)
    {
        std::shared_ptr<Holder> chosen;
        for (const std::shared_ptr<Holder>& holder : holders) {
            if (!covers(*holder, date, memo))
                continue;
            chosen = holder;
            if (pick == Pick::First)
                break;
        }
        return chosen;
    }

    // The holder covering the date, else the one `make` gives for it (null when none can be made).
    template <typename Holder>
    static std::shared_ptr<Holder> coveringOrMade(const QList<std::shared_ptr<Holder>>& holders, AutomationDate date,
        Pick pick, const std::function<std::shared_ptr<Holder>(AutomationDate)>& make, RunMemo* memo = nullptr)
    {
        std::shared_ptr<Holder> chosen = covering(holders, date, pick, memo);
        return chosen ? chosen : make(date);
    }

    // Hands the item to every holder its span reaches (one refusal stops nothing), then, when none
    // of them covers its first date, to the holder `make` gives for that date (null when none is
    // made; make says why). `take` learns whether the holder was made for the item. Whether any
    // holder took it.
    template <typename Holder>
    static bool toEveryReached(const FileSpan& span, const QList<std::shared_ptr<Holder>>& holders,
        const std::function<std::shared_ptr<Holder>(AutomationDate)>& make,
        const std::function<bool(Holder&, bool made)>& take, RunMemo* memo = nullptr)
    {
        const AutomationDate first = span.first;
        bool taken = false;
        bool firstCovered = false;
        for (const std::shared_ptr<Holder>& holder : holders) {
            const auto [from, to] = spanOf(*holder, memo);
            if (!span.hitTest(from, to))
                continue;
            if (holds(from, to, first))
                firstCovered = true;
            if (take(*holder, false))
                taken = true;
        }
        if (firstCovered)
            return taken;
        const std::shared_ptr<Holder> made = make(first);
        if (made && take(*made, true))
            taken = true;
        return taken;
    }
};

} // namespace qv
