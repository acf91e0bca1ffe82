#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qv::outlook {
class NameSpace;
} // namespace qv::outlook

namespace qv::test {

// A demo profile of the mail client, made once per test program and put back fresh before each
// test: the profile builder's items of every kind, a chosen number of each, plus what the test
// adds in the same session. The servers and the test use it through QV_PROFILE_DIR.
class DemoProfile
{
public:
    using Extras = std::function<void(outlook::NameSpace& session)>;

    // Builds the template under the test's home.
    static void buildTemplate(int itemsPerKind, const Extras& extras = {});
    // Replaces the profile folder's files with a copy of the template; false when a copy fails.
    static bool install();
    // Removes the configuration store's folder, so that the next QVConfig starts from its boot
    // configuration.
    static void forgetConfiguration();

    static QString profileFolder();
    static QString templateFolder();
};

} // namespace qv::test
