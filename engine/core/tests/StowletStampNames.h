#pragma once

// The identity and modification stamp property names and the stamp format the engine uses, set for
// tests that file, compare or mark items. EngineProcessValues::reset() takes them back.

#include "engine/core/EngineProcessValues.h"

namespace qv::test {

inline void useStowletStampNames()
{
    EngineProcessValues::setIdentityPropertyName(QStringLiteral("StowletID"));
    EngineProcessValues::setModStampPropertyName(QStringLiteral("StowletModStamp"));
    EngineProcessValues::setModStampFormat(QStringLiteral("yyyymmddhhmmss"));
}

} // namespace qv::test
