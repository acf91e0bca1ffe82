#include "tests/support/DemoProfile.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/ProfileBuilder.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>

namespace qv::test {

QString DemoProfile::profileFolder()
{
    return qEnvironmentVariable("QV_PROFILE_DIR");
}

QString DemoProfile::templateFolder()
{
    return QDir(testHome()).filePath(QStringLiteral("demo-template"));
}

void DemoProfile::buildTemplate(int itemsPerKind, const Extras& extras)
{
    // The layer opens the profile that QV_PROFILE_DIR names: the template's, for this while.
    const QByteArray profile = qgetenv("QV_PROFILE_DIR");
    QDir(templateFolder()).removeRecursively();
    qputenv("QV_PROFILE_DIR", templateFolder().toLocal8Bit());
    const auto application = outlook::Application::create();
    outlook::ProfileBuilder builder(application);
    builder.setItemsPerKind(itemsPerKind);
    builder.build();
    if (extras)
        extras(*application->session());
    application->quit();
    qputenv("QV_PROFILE_DIR", profile);
}

bool DemoProfile::install()
{
    // Unset outside the test runner: an empty name is the working folder, which is not to be emptied.
    if (profileFolder().isEmpty())
        return false;
    QDir(profileFolder()).removeRecursively();
    if (!QDir().mkpath(profileFolder()))
        return false;
    const QDir source(templateFolder());
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(name), QDir(profileFolder()).filePath(name)))
            return false;
    }
    return true;
}

void DemoProfile::forgetConfiguration()
{
    QDir(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Orvane"))).removeRecursively();
}

} // namespace qv::test
