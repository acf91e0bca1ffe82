#pragma once

#include <QtGlobal>

namespace qv {

// How many changes this process has made to configuration trees through ConfigEntryRef: each
// content, type, name, child or file change counts one. Lets a reader tell that what it read
// before may have changed.
quint64 configChangesMade();

} // namespace qv
