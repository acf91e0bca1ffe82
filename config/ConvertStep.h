#pragma once

#include "platform/automation/AutomationObject.h"
#include "interfaces/ErrorLogClient.h"

namespace qv {

// One conversion step program: a file named "Step-Config-<low>-<high>.EXE" (the suffix in any
// letter case) that converts a configuration between its two versions, either way. The program
// reaches the configuration store itself; the step waits, with a time limit, until the stored
// version has become the target.
class ConvertStep : public AutomationObject
{
    Q_OBJECT
public:
    ConvertStep();

    Q_INVOKABLE qint16 LowVersion() const { return m_lowVersion; }
    // The step program's full path; empty when no file is set.
    Q_INVOKABLE QString File() const { return m_file; }
    Q_INVOKABLE qint16 HighVersion() const { return m_highVersion; }
    Q_INVOKABLE bool Convert(const qv::ObjectHandle& pobjConfig);
    // Takes a file (its path) as this step's program when its name has the step form.
    Q_INVOKABLE bool SetFile(const QString& pobjFile);

    QString fileName() const { return m_fileName; }

    // The tree's stored version: its "Version" entry as a 16-bit integer, 0 when missing. Throws
    // AutomationError when the content is not a number.
    static qint16 storedVersion(const ObjectHandle& tree);
    // How long a step program is given to change the stored version (default 60 s).
    static void setWaitLimit(int milliseconds);

private:
    bool waitForVersion(const ObjectHandle& tree, qint16 target);

    qint16 m_lowVersion = 0;
    qint16 m_highVersion = 0;
    QString m_fileName;
    QString m_folder;
    QString m_file;
    ClassRegistration m_registration { QStringLiteral("ConvertStep"), QStringLiteral("Config") };
};

} // namespace qv
