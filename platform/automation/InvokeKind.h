#pragma once

#include <QtGlobal>

namespace qv {

// How a member is invoked: as a method, a property read, a property assignment of a value
// (let) or of an object (set). The last kinds are the layer's own services on every object.
enum class InvokeKind : quint8 {
    Method,
    Get,
    Let,
    Set,
    TypeName,
    Advise,
    Unadvise,
};

} // namespace qv
