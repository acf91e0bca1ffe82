#pragma once

#include "errorviewer/ErrorViewerForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

namespace qv::test {

// Waits for a line of the client's output while this process keeps serving its events.
bool waitForLine(QProcess& client, const QByteArray& line);

// The lines of a log file from a place on, each without its time stamp, oldest first.
QStringList unstampedLines(const QString& path, qint64 from);
// The view's lines, each without its time stamp, oldest first.
QStringList unstampedView(const QPlainTextEdit& view);
// Where two lists of lines first differ, for a failure's message.
std::string firstDifference(const QStringList& shown, const QStringList& logged);
// The descriptions of the client's command lines in the view, newest first.
QStringList shownCommands(const QPlainTextEdit& view);
// The view's lines that say missed lines could not be read, newest first.
QStringList shownNotes(const QPlainTextEdit& view);
// The moment, in milliseconds of the steady clock, which all processes of the machine share.
qint64 steadyNow();

// The shared error log's folder and file in the test's home.
QString logFolder();
QString logFile();

// Bounds the calls of every program on the bus to 2 seconds, as for a stalled listener that
// would otherwise cost 25; QV_EVENT_BACKLOG_EVENTS, when given, bounds the events held for one.
class ShortBounds
{
public:
    explicit ShortBounds(const QString& backlogEvents = QString());
    ~ShortBounds();
    ShortBounds(const ShortBounds&) = delete;
    ShortBounds& operator=(const ShortBounds&) = delete;
};

// A viewer started while no error log runs, and another client of the error log beside it (the
// error log's test client, which logs, floods, stops this process and changes files as told).
class ViewerAndClient
{
protected:
    // A case that failed half-way leaves nothing running for the next.
    ~ViewerAndClient();
    void openViewer();
    // Once it reports itself ready; its start is an entry of the log.
    void startClient();
    // Writes the commands to the client at once, each on its line, so that it has them all
    // though this process is stopped by one of them.
    void sendAll(const QStringList& commands);
    // Waits for a line of the client's that is the word or begins with it; gives the rest.
    QString waitForWord(const QByteArray& word);
    // Waits until the client's command line with that text is the newest shown; a loaded machine
    // may take a while to catch a viewer up.
    bool waitUntilOnTop(const QString& command);
    // Lets the client note its stop, closes the viewer and waits for the servers to end.
    void closeAll();

    std::unique_ptr<ErrorViewerForm> form;
    QPlainTextEdit* entries = nullptr;
    QLineEdit* pathBox = nullptr;
    QProcess client;
};

} // namespace qv::test
