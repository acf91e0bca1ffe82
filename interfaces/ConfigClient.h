#pragma once

#include "interfaces/ConfigEntryRef.h"

#include <QString>

namespace qv {

// A program's attachment to the shared configuration tree. Every program attaches once when it
// starts and keeps the root for its whole run:
//
//   QString reason;
//   switch (ConfigClient::attach(&reason)) {          // Dummy, error log, ConfigConnector.Cfg
//   case ConfigClient::AttachResult::NoErrorLog: ...  // "... Unable to attach to Error Log"
//   case ConfigClient::AttachResult::NoConfig: ...    // "... Unable to attach to Config"
//   }
//   ErrorLogClient::noteStart("StowletControl");
//   ConfigClient::seedSection("StowletControl", "StowletControlBootConfig.xml");
//   const QString format = ConfigClient::root().GetContent("CommonFormat.GlobalConfig.ExternalDateFormat").toString();
//
// detach() releases the root and the connector, so that the server can save and end.
class ConfigClient
{
public:
    static constexpr const char* serverProgram = "QVConfig";

    enum class AttachResult { Attached, NoErrorLog, NoConfig };
    // Creates a Dummy (which starts the server), attaches to the error log unless this process
    // already is, creates a ConfigConnector and takes its root, then releases the Dummy. The
    // configuration tree is attached even when the error log is not.
    static AttachResult attach(QString* reason = nullptr);
    // Only ConfigConnector and its root: for a process that attached to the error log itself.
    static bool attachConfig(QString* reason = nullptr);
    // Attaches to a given root and connector (in-process ones in tests).
    static void attachTo(const ObjectHandle& root, const ObjectHandle& connector = {});
    static void detach();
    static bool isAttached();
    static ConfigEntryRef root();
    static ObjectHandle connector();

    enum class SeedResult {
        Present, // the section was there; nothing was read
        Seeded, // the boot file was attached under "Componants" and the tree saved
        NotOpened, // the boot file did not load ("Unable to Open Boot Config")
        NotAttached, // the loaded entry could not be attached ("Unable to attach Boot Config")
    };
    // Seeds "Componants.<component>" from the program's boot file (in bootFolder, by default the
    // program's own folder) when that section is missing. The boot file's top entry is the
    // section itself. Throws AutomationError only when the server cannot be reached.
    static SeedResult seedSection(
        const QString& component, const QString& bootFileName, const QString& bootFolder = QString());
};

} // namespace qv
