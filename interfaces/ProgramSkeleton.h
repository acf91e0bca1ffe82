#pragma once

#include "interfaces/ConfigSection.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/FormLayoutMetrics.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The life of a desktop program of the system, from attaching to the shared servers to letting
// them go, in the one order every program keeps:
//
//   load():   the error log, the start note, the configuration (ProgramStart), or the fixed
//             failure text shown and nothing more; then the program's section "Componants.<name>"
//             seeded from its boot file when missing, or completed with the file's entries it
//             lacks when present; then the program's load routine, once, under its trap.
//   unload(): once: the program's unload routine (its events and objects let go), the
//             configuration released and taken in by its server, the stop note, then the error
//             log released: the report of objects alive at the stop names nothing of the program. Asked for inside an event (an
//             EventScope is open), it runs after the event has returned to its raiser.
//
//   ProgramSkeleton m_skeleton { "ConfigViewer", "frmConfigViewer" };
//   m_skeleton.setBootFile("ConfigViewerBootConfig.xml");
//   m_skeleton.setUnloadRoutine([this] { m_events.disconnect(); });
//   if (m_skeleton.load([this] { startUp(); }) == ProgramSkeleton::LoadResult::NotAttached) ...
class ProgramSkeleton
{
public:
    enum class LoadResult {
        NotAttached, // a server could not be reached; the fixed text has been shown
        Loaded, // attached, seeded and the load routine ran to its end
        Failed, // attached, but seeding or the load routine failed (logged)
    };

    ProgramSkeleton(QString component, QString module);
    ~ProgramSkeleton();
    ProgramSkeleton(const ProgramSkeleton&) = delete;
    ProgramSkeleton& operator=(const ProgramSkeleton&) = delete;

    const QString& component() const { return m_trap.component(); }
    const ErrorTrap& trap() const { return m_trap; }
    // The program's section, "Componants.<component>", under the program's trap.
    ConfigSection section() const;

    // What goes before the fixed failure texts ("Stowlet Control "); none by default.
    void setFailurePrefix(const QString& prefix) { m_failurePrefix = prefix; }
    // The boot file that seeds the program's section; none, the default, seeds nothing.
    void setBootFile(const QString& fileName) { m_bootFileName = fileName; }
    // Where the boot file is read from; by default the program's folder.
    void setBootFolder(const QString& folder) { m_bootFolder = folder; }
    // The routine that load failures are logged under; "Form_Load" by default.
    void setLoadRoutineName(const QString& routine) { m_loadRoutine = routine; }
    // What the program lets go of when it unloads, before the stop note.
    void setUnloadRoutine(std::function<void()> routine) { m_unloadRoutine = std::move(routine); }

    // Runs once; later calls return the first result.
    LoadResult load(const std::function<void()>& loadRoutine);
    // Why the load Failed (as logged); empty otherwise.
    const QString& loadFailure() const { return m_loadFailure; }
    void unload();

    bool isLoaded() const { return m_loadResult.has_value(); }
    bool isUnloaded() const { return m_unloaded; }
    bool isUnloadPending() const { return m_unloadPending; }

    // The nine layout metrics from "CommonFormat.FormLayout"; throws when one is missing or is
    // no 16-bit number, for the caller's trap.
    FormLayoutMetrics readLayoutMetrics() const;

    // Marks the handling of an event raised by another program: an unload asked for meanwhile
    // waits until the outermost scope has closed and the event has returned.
    class EventScope
    {
    public:
        explicit EventScope(ProgramSkeleton& skeleton);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        ProgramSkeleton& m_skeleton;
    };
    EventScope eventScope() { return EventScope(*this); }

private:
    // Seeds or completes the program's section; why it could not, or empty.
    QString seedSection() const;
    void leaveEvent();
    void runUnload();

    ErrorTrap m_trap;
    QString m_failurePrefix;
    QString m_loadFailure;
    QString m_bootFileName;
    QString m_bootFolder;
    QString m_loadRoutine = QStringLiteral("Form_Load");
    std::function<void()> m_unloadRoutine;
    std::optional<LoadResult> m_loadResult;
    int m_eventDepth = 0;
    bool m_unloadPending = false;
    bool m_unloaded = false;
    // Context of the posted unload: it goes with the skeleton.
    QObject m_context;
};

} // namespace qv
