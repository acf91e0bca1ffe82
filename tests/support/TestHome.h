#pragma once

#include <QString>

namespace qv::test {

// The folder a test owns for its data, settings and profile (set by ctest as QV_TEST_HOME).
// prepareTestHome() empties it and lays down the XDG folders, so every run starts clean.
QString testHome();
void prepareTestHome();

} // namespace qv::test
