/*
 * Keeps one observer for the whole process in a function-local static and calls it synchronously;
 * while none is set, begin and end do nothing.
 */
#include "platform/automation/CallWaits.h"

namespace qv {

namespace {

    CallWaits::Observer& observer()
    {
        static CallWaits::Observer s_observer;
        return s_observer;
    }

} // namespace

void CallWaits::setObserver(Observer observer)
{
    qv::observer() = std::move(observer);
}

void CallWaits::begin()
{
    if (observer())
        observer()(true);
}

void CallWaits::end()
{
    if (observer())
        observer()(false);
}

} // namespace qv
