/*
 * Streams the automation value kinds field by field and registers them as meta types. No tag or
 * version goes with the fields, so each reader must take them in the order and width its writer
 * used.
 */
#include "platform/runtime/AutomationTypes.h"

namespace qv {

QDataStream& operator<<(QDataStream& out, const AutomationDate& value)
{
    return out << value.days;
}

QDataStream& operator>>(QDataStream& in, AutomationDate& value)
{
    return in >> value.days;
}

QDataStream& operator<<(QDataStream& out, const Currency& value)
{
    return out << value.scaled;
}

QDataStream& operator>>(QDataStream& in, Currency& value)
{
    return in >> value.scaled;
}

QDataStream& operator<<(QDataStream& out, const Decimal& value)
{
    // The mantissa goes low part first, then high, scale and sign; changing this order means
    // changing operator>> too.
    return out << value.low << value.high << value.scale << value.negative;
}

QDataStream& operator>>(QDataStream& in, Decimal& value)
{
    return in >> value.low >> value.high >> value.scale >> value.negative;
}

void registerAutomationTypes()
{
    qRegisterMetaType<AutomationDate>("qv::AutomationDate");
    qRegisterMetaType<Currency>("qv::Currency");
    qRegisterMetaType<Decimal>("qv::Decimal");
}

} // namespace qv
