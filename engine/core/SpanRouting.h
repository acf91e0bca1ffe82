#pragma once

#include "engine/core/FileSpan.h"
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
// span through firstEntry() and lastEntry().
class SpanRouting
{
public:
    // Of several holders covering a date, the first or the last in their order wins.
    enum class Pick { First, Last };

    // Whether the date lies in [first, last], both ends included.
    static bool holds(AutomationDate first, AutomationDate last, AutomationDate date);

    template <typename Holder> static bool covers(Holder& holder, AutomationDate date)
    {
        return holds(holder.firstEntry(), holder.lastEntry(), date);
    }

    // The holder covering the date; null when none does.
    template <typename Holder>
    static std::shared_ptr<Holder> covering(
        const QList<std::shared_ptr<Holder>>& holders, AutomationDate date, Pick pick)
    {
        std::shared_ptr<Holder> chosen;
        for (const std::shared_ptr<Holder>& holder : holders) {
            if (!covers(*holder, date))
                continue;
            chosen = holder;
            if (pick == Pick::First)
                break;
        }
        return chosen;
    }

    // The holder covering the date, else the one `make` gives for it (null when none can be made).
    template <typename Holder>
    static std::shared_ptr<Holder> coveringOrMade(const QList<std::shared_ptr<Holder>>& holders,
        AutomationDate date, Pick pick, const std::function<std::shared_ptr<Holder>(AutomationDate)>& make)
    {
        std::shared_ptr<Holder> chosen = covering(holders, date, pick);
        return chosen ? chosen : make(date);
    }

    // Hands the item to every holder its span reaches (one refusal stops nothing), then, when none
    // of them covers its first date, to the holder `make` gives for that date (null when none is
    // made; make says why). `take` learns whether the holder was made for the item. Whether any
    // holder took it.
    template <typename Holder>
    static bool toEveryReached(const FileSpan& span, const QList<std::shared_ptr<Holder>>& holders,
        const std::function<std::shared_ptr<Holder>(AutomationDate)>& make,
        const std::function<bool(Holder&, bool made)>& take)
    {
        const AutomationDate first = span.first;
        bool taken = false;
        bool firstCovered = false;
        for (const std::shared_ptr<Holder>& holder : holders) {
            const AutomationDate from = holder->firstEntry();
            const AutomationDate to = holder->lastEntry();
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
