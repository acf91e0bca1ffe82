/*
 * Lets through failures whose dynamic type is LoggedBusy or derived from it.
 */
#include "engine/core/LoggedBusy.h"

namespace qv {

LoggedBusy::PassesOn::PassesOn()
    : PassOn([](const std::exception& failure) { return dynamic_cast<const LoggedBusy*>(&failure) != nullptr; })
{
}

} // namespace qv
