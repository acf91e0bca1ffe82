#pragma once

// The engine root as the archive model sees it in tests over a mail client profile: only its
// session and its monitor (none unless the test gives one) matter; every switch is off and the
// root holds no history. A test that needs more of the root overrides those members.

#include "engine/core/EngineRoot.h"
#include "platform/automation/AutomationError.h"

namespace qv::test {

class SessionRoot : public EngineRoot
{
public:
    SessionRoot() = default;
    explicit SessionRoot(std::shared_ptr<outlook::NameSpace> session)
        : session(std::move(session))
    {
    }
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return session; }
    std::shared_ptr<outlook::NameSpace> requiredNameSpace() override
    {
        std::shared_ptr<outlook::NameSpace> made = nameSpace();
        if (!made)
            throw AutomationError::objectNotSet();
        return made;
    }
    bool releaseOutlook() override { return true; }
    std::shared_ptr<Monitor> monitor() const override { return processMonitor; }
    qint16 notify(QVariant&, QVariant&) override { return 0; }
    bool backupEnabled() const override { return false; }
    bool run() override { return false; }
    void setRun(bool) override { }
    bool freeze() const override { return false; }
    QString logging() override { return QString(); }
    bool fileDisabled() override { return false; }
    bool importDisabled() override { return false; }
    bool purgeDisabled() override { return false; }
    std::shared_ptr<EngineHistory> history() override { return nullptr; }
    ObjectHandle automationHandle() override { return {}; }

    std::shared_ptr<outlook::NameSpace> session;
    std::shared_ptr<Monitor> processMonitor;
};

} // namespace qv::test
