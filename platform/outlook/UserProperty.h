#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace qv::outlook {

class Item;

// One user property of an item, found by its name. A Text property holds a QString, a Number
// property a double; setValue converts to the property's kind and throws Error when it cannot.
class UserProperty
{
public:
    QString name() const { return m_name; }
    int type() const;
    QVariant value() const;
    void setValue(const QVariant& value);

private:
    friend class UserProperties;
    UserProperty(const std::shared_ptr<Item>& item, const QString& name);
    int indexIn() const;

    std::shared_ptr<Item> m_item;
    QString m_name;
};

} // namespace qv::outlook
