#include "platform/outlook/Error.h"

namespace qv::outlook {

Error::Error(const QString& description, Kind kind)
    : std::runtime_error(description.toStdString())
    , m_description(description)
    , m_kind(kind)
{
}

bool Error::describesBusy(const QString& description)
{
    // What every busy failure of a store file says, whether it waited or not (Store.cpp).
    return description.startsWith(QLatin1String("Store file "))
        && description.contains(QLatin1String(" is busy: another program h"));
}

} // namespace qv::outlook
