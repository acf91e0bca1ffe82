#pragma once

#include <QString>

namespace qv {

// What attaching to the shared servers gave: attached, or which server could not be reached and
// why. The one result of ErrorLogClient::attach, ConfigClient::attach, EngineClient::attach and
// ProgramStart::attach.
class AttachResult
{
public:
    enum class Server { None, ErrorLog, Config, Engine };

    // Attached.
    AttachResult() = default;
    static AttachResult failed(Server server, QString reason)
    {
        AttachResult result;
        result.m_failed = server;
        result.m_reason = std::move(reason);
        return result;
    }

    bool isAttached() const { return m_failed == Server::None; }
    explicit operator bool() const { return isAttached(); }
    // The server that could not be reached; None when attached.
    Server failedServer() const { return m_failed; }
    const QString& reason() const { return m_reason; }

private:
    Server m_failed = Server::None;
    QString m_reason;
};

} // namespace qv
