#pragma once

#include "interfaces/AutomationRef.h"

namespace qv {

// A typed reference to a server's connector (ErrorConnector, ConfigConnector, StowletConnector),
// as ErrorLogClient::connector(), ConfigClient::connector() and EngineClient::connector() hold it:
// what every connector tells about its server.
class ConnectorRef : public AutomationRef
{
public:
    using AutomationRef::AutomationRef;

    // "ErrorLog", "Config" or "Stowlet".
    QString Componant() const { return text("Componant"); }
    // The server program's version: major, minor and revision joined by ".".
    QString Version() const { return text("Version"); }
};

// The error log's connector: also the path of the log file in use.
class ErrorConnectorRef : public ConnectorRef
{
public:
    using ConnectorRef::ConnectorRef;

    QString LogPath() const { return text("LogPath"); }
};

// The configuration store's connector: also the live configuration file.
class ConfigConnectorRef : public ConnectorRef
{
public:
    using ConnectorRef::ConnectorRef;

    QString FullFileName() const { return text("FullFileName"); }
    QString FileName() const { return text("FileName"); }
};

} // namespace qv
