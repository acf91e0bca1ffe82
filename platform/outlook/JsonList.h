#pragma once

#include <QString>
#include <QVariantList>

namespace qv::outlook {

// Values as one JSON array, numbers as numbers and anything else as text: bound as a single value
// and read back by json_each(), any number of keys take one statement of the same text.
QString jsonListOf(const QVariantList& values);

} // namespace qv::outlook
