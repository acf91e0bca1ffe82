#pragma once

#include <QDataStream>
#include <QVariant>

namespace qv {

class AutomationBus;

// Writes and reads automation values on the wire, keeping every kind as it is (a 16-bit Integer
// stays 16-bit, a date stays a date). Object references travel as their owner's bus name and the
// object's number: writing one counts a reference for the receiving process, reading one gives
// the receiver's own object back or a proxy for another process's object.
class WireCodec
{
public:
    WireCodec(AutomationBus& bus, QString peer);

    void write(QDataStream& out, const QVariant& value) const;
    void writeList(QDataStream& out, const QVariantList& values) const;
    QVariant read(QDataStream& in) const;
    QVariantList readList(QDataStream& in) const;

private:
    AutomationBus& m_bus;
    QString m_peer;
};

} // namespace qv
