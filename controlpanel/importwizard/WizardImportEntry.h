#pragma once

#include "interfaces/ErrorLogClient.h"

#include <QString>

namespace qv {

// One folder the import wizard proposes to import (the wizard's own entry, not the engine's import
// record of the same automation name): the Source page row it was found under, its
// full path and folder type, the agent text the Agents page showed for its kind and whether it
// is to be imported. Nothing is validated or derived; the survey fills every field. Besides the
// agent's text, an entry keeps the agent's Index that the list it was picked from carried (0 when
// the text was typed or names no agent), so that Finish finds the agent by its identity. Each
// live entry is counted with the error log as "ImportEntry".
class WizardImportEntry
{
public:
    WizardImportEntry() = default;

    const QString& rootFolder() const { return m_rootFolder; }
    void setRootFolder(const QString& path) { m_rootFolder = path; }
    const QString& folder() const { return m_folder; }
    void setFolder(const QString& path) { m_folder = path; }
    const QString& folderTypeName() const { return m_folderTypeName; }
    void setFolderTypeName(const QString& name) { m_folderTypeName = name; }
    const QString& agent() const { return m_agent; }
    void setAgent(const QString& text) { m_agent = text; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    qint16 agentIndex() const { return m_agentIndex; }
    void setAgentIndex(qint16 index) { m_agentIndex = index; }

private:
    ClassRegistration m_registration { QStringLiteral("ImportEntry"), QStringLiteral("StowletControl") };
    QString m_rootFolder;
    QString m_folder;
    QString m_folderTypeName;
    QString m_agent;
    bool m_active = false;
    qint16 m_agentIndex = 0;
};

} // namespace qv
