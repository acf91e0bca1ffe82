#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace qv {

class AutomationCollection;
class AutomationObject;

// The numbers of the archive model's objects: the last segment of an object's configuration key,
// which is also its key in its owner's collection, in plain decimal.
class ModelKey
{
public:
    // What the last segment of a dotted reference starts with (0 when it starts with no digit).
    // Throws AutomationError for an empty reference (9, there is no segment to read) and beyond
    // the 16-bit range (6).
    static qint16 indexOfReference(const QString& reference);
    // Whether a text is a collection key: a positive number in plain decimal ("2", not "02").
    static bool isKeyText(const QString& text);

    using NameOf = std::function<QString(const std::shared_ptr<AutomationObject>&)>;
    // The object under a key that a caller passed, by number or by name: a number is a collection
    // key; a text is a key only when it is a held key in plain decimal, otherwise a name, compared
    // exactly with each object's nameOf, the first match taken (so "2024 Mail" is still found by
    // name). Null for a name that finds nothing. A number, or a key text, that finds nothing
    // throws AutomationError (5); no collection throws (91).
    static std::shared_ptr<AutomationObject> lookUp(
        const std::shared_ptr<AutomationCollection>& collection, const QVariant& key, const NameOf& nameOf);
};

} // namespace qv
