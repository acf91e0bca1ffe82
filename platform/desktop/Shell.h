#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QUrl;

namespace qv {

// Opening documents and links, finding the program that opens a kind of file, and starting a
// program. Tests replace the three outward actions with hooks, so that nothing is launched.
class Shell
{
public:
    // Opens a link or a document with the desktop's handler; false when none took it.
    static bool openUrl(const QUrl& url);
    static bool openDocument(const QString& path);

    // The full path of the program associated with the file's type (its MIME type, as the
    // desktop's mimeapps.list and .desktop files say); empty when there is none.
    static QString associatedProgram(const QString& filePath);

    // Starts a program with its arguments without waiting for it; false when it cannot start.
    static bool startProgram(const QString& program, const QStringList& arguments = {});

    // Test hooks; an empty function restores the real action.
    static void setOpenHook(std::function<bool(const QUrl&)> hook);
    static void setStartHook(std::function<bool(const QString&, const QStringList&)> hook);
    static void setAssociationHook(std::function<QString(const QString&)> hook);
};

} // namespace qv
