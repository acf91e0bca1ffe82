#pragma once

#include <QString>

namespace qv {

// The folders and identity of the running program.
class AppFolders
{
public:
    // The user's local application-data folder: the XDG data home ($XDG_DATA_HOME, by default
    // ~/.local/share). Empty when the platform gives none.
    static QString localAppData();
    // The system's own folder under it, shared by all its programs: the configuration store's
    // file, the error log and the panel's process log live there. Empty when there is no
    // local application-data folder; the folder itself is made by whoever writes first.
    static QString dataFolder();
    static constexpr QLatin1String dataFolderName { "Orvane" };
    // The user's documents folder (XDG_DOCUMENTS_DIR, by default ~/Documents); empty when the
    // platform gives none.
    static QString documentsFolder();
    // The folder that holds the program file.
    static QString programFolder();
    // The program's title: the application name.
    static QString programTitle();
    // The build's version as major.minor.revision, and its parts.
    static QString programVersion();
    static int majorVersion();
    static int minorVersion();
    static int revision();
};

} // namespace qv
