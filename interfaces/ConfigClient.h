#pragma once

#include "interfaces/AttachResult.h"
#include "interfaces/ConfigEntryRef.h"

#include <QString>

namespace qv {

// A program's attachment to the shared configuration tree (the shape of ErrorLogClient). Every
// program attaches once when it starts and keeps the root for its whole run:
//
//   ProgramSkeleton skeleton("StowletControl", "Startup");   // error log, then the tree, then
//   skeleton.setBootFile("StowletControlBootConfig.xml");    // seedSection() on load()
//   skeleton.load(...);
//   const QString format = ConfigClient::root().GetContent("CommonFormat.GlobalConfig.ExternalDateFormat").toString();
//
// detach() releases the root and the connector, so that the server can save and end.
class ConfigClient
{
public:
    static constexpr const char* serverProgram = "QVConfig";

    // Creates a ConfigConnector (D-Bus activation starts the server) and takes its root.
    // Where the tree names the configuration file that the configuration server kept aside (it was
    // damaged or unreadable) when it loaded its boot file instead; the control panel tells the
    // user once and removes the key.
    static inline const QString keptFileKey = QStringLiteral("CommonFormat.GlobalConfig.KeptConfigFile");

    static AttachResult attach();
    // Attaches to a given root and connector (in-process ones in tests).
    static void attachTo(const ObjectHandle& root, const ObjectHandle& connector = {});
    static void detach();
    static bool isAttached();
    static ConfigEntryRef root();
    // The root, or AutomationError 91 while none is attached.
    static ConfigEntryRef requiredRoot();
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
    // Completes the present section "Componants.<component>" from the boot file: every entry of
    // the file that the section lacks (a text shipped after the section was seeded) is added with
    // what it holds, at any depth; every entry the section holds is kept as it is, also where the
    // file differs. Saves the tree when something was added. The number of entries added; 0 also
    // when the section is missing or the file does not load. Throws AutomationError only when the
    // server cannot be reached.
    static int completeSection(
        const QString& component, const QString& bootFileName, const QString& bootFolder = QString());
};

} // namespace qv
