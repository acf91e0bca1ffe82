#pragma once

#include <QString>

namespace qv {

// The numbers of the archive model's objects: the last segment of an object's configuration key,
// which is also its key in its owner's collection, in plain decimal.
class ModelKey
{
public:
    // What the last segment of a dotted reference starts with (0 when it starts with no digit).
    // Throws AutomationError for an empty reference (5) and beyond the 16-bit range (6).
    static qint16 indexOfReference(const QString& reference);
    // Whether a text is a collection key: a positive number in plain decimal ("2", not "02").
    static bool isKeyText(const QString& text);
};

} // namespace qv
