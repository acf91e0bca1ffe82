#pragma once

#include <QString>

namespace qv {

// This process's proxy for one object of another process. It holds the references that the
// owner counted for this process and gives them back, all at once, when the last handle goes.
class RemoteObject
{
public:
    RemoteObject(QString owner, QString path);
    ~RemoteObject();
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

    // The owner's unique bus name and the object's path there.
    const QString& owner() const { return m_owner; }
    const QString& path() const { return m_path; }

    // One more reference counted for this process arrived with a reply or a call.
    void addCountedReference() { ++m_counted; }

private:
    QString m_owner;
    QString m_path;
    int m_counted = 1;
};

} // namespace qv
