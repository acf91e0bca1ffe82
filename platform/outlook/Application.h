#pragma once

#include <QString>

#include <memory>

namespace qv::outlook {

class Explorers;
class Inspectors;
class NameSpace;

// The mail client's application object. Each process creates its own; the session (the "MAPI"
// namespace) opens the profile's stores on first use. After quit() every store file is released
// and any further call throws Error, also on folders and items still held. Releasing the
// application instead (its last reference) leaves held folders and items usable: their store's
// file stays open until the last of them goes.
class Application : public std::enable_shared_from_this<Application>
{
public:
    static std::shared_ptr<Application> create();
    ~Application();

    // Only "MAPI" is known; another type throws Error.
    std::shared_ptr<NameSpace> getNamespace(const QString& type);
    std::shared_ptr<NameSpace> session();
    std::shared_ptr<Explorers> explorers();
    std::shared_ptr<Inspectors> inspectors();
    // Closes the open explorers and inspectors (unsaved changes are dropped), then the session.
    void quit();
    bool hasQuit() const { return m_quit; }

private:
    Application() = default;
    void checkRunning() const;

    std::shared_ptr<NameSpace> m_session;
    std::shared_ptr<Explorers> m_explorers;
    std::shared_ptr<Inspectors> m_inspectors;
    bool m_quit = false;
};

} // namespace qv::outlook
