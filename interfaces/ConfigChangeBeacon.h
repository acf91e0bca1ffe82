#pragma once

#include <QString>
#include <memory>

namespace qv {

// The configuration server's change number, published in a small shared file so that every
// client reads it without a call. The server maps the file read-write, bumps the number each time
// the shared tree changes (before the changing call returns) and holds a process-shared robust
// lock for its whole life; a client maps the file read-only and compares numbers. When the server
// ends, in order or not, the kernel marks the lock's owner dead (or the server marks the file
// closed), so a client tells a live number from the last number of a server that has gone
// without asking anyone.
//
// One thread per process uses a beacon; reading the number is two loads from memory.
class ConfigChangeBeacon
{
public:
    ConfigChangeBeacon();
    ~ConfigChangeBeacon();
    ConfigChangeBeacon(const ConfigChangeBeacon&) = delete;
    ConfigChangeBeacon& operator=(const ConfigChangeBeacon&) = delete;

    // Server side: makes a new file in the runtime folder, maps it and takes the lock. Files left
    // behind by servers that have ended are removed on the way.
    bool create(QString* error = nullptr);
    // Client side: maps the server's file read-only.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return m_header != nullptr; }
    QString path() const { return m_path; }

    quint64 number() const;
    // True while the server that made the file runs and has not closed it.
    bool isServerAlive() const;

    // Server side.
    void publish(quint64 number);
    // Marks the file closed, lets the lock go and removes the file (the server is ending).
    void close();

    // The folder where servers put their files.
    static QString folder();

private:
    struct Header;
    void unmap();

    Header* m_header = nullptr;
    QString m_path;
    bool m_owner = false;
};

} // namespace qv
