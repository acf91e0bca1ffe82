#include "platform/outlook/Error.h"

namespace qv::outlook {

Error::Error(const QString& description)
    : std::runtime_error(description.toStdString())
    , m_description(description)
{
}

} // namespace qv::outlook
