#pragma once

#include <memory>

namespace qv::outlook {
class Application;
class NameSpace;
} // namespace qv::outlook

namespace qv {

// The engine's session with the mail client: the application and its "MAPI" namespace, made on
// first use and let go after every tick of the file timer. Failures to make them are logged
// under the root's module ("Outlook", "NameSpace") and leave nullptr.
class OutlookSession
{
public:
    std::shared_ptr<outlook::Application> application();
    std::shared_ptr<outlook::NameSpace> nameSpace();
    void release();

private:
    std::shared_ptr<outlook::Application> m_application;
    std::shared_ptr<outlook::NameSpace> m_nameSpace;
};

} // namespace qv
