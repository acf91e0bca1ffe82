/*
 * Resolves the test home from the environment, or under the temporary directory, and rebuilds the
 * folders.
 */
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace qv::test {

QString testHome()
{
    const QString home = qEnvironmentVariable("QV_TEST_HOME");
    return home.isEmpty() ? QDir::tempPath() + QStringLiteral("/qv-test-home") : home;
}

void prepareTestHome()
{
    const QString home = testHome();
    // Comes before any mkpath, since the XDG folders may lie inside the home.
    QDir(home).removeRecursively();
    for (const char* var : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "QV_PROFILE_DIR" }) {
        const QString path = qEnvironmentVariable(var);
        if (!path.isEmpty())
            QDir().mkpath(path);
    }
    QDir().mkpath(home);
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime directory must be its owner's alone (0700); mkpath leaves that to the umask.
    if (!runtimeDir.isEmpty())
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace qv::test
