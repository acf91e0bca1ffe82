#include "platform/outlook/Error.h"

namespace qv::outlook {

Error::Error(const QString& description, Kind kind)
    : std::runtime_error(description.toStdString())
    , m_description(description)
    , m_kind(kind)
{
}

} // namespace qv::outlook
