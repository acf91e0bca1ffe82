/*
 * Checks how documents, addresses and programs are handed to the desktop. One test writes desktop
 * entries and a list of default applications and looks up the program for a page; another puts
 * hooks in place of the outward actions and records what reaches them; the last tries a real start
 * that must fail.
 */
#include "platform/desktop/Shell.h"

#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using qv::Shell;

namespace {

// Creates the missing parent folders and replaces an existing file. It returns void because
// ASSERT_TRUE needs that; a failed assertion leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

} // namespace

TEST(ShellTest, AssociatedProgramComesFromMimeAppsAndDesktopFiles)
{
    const QString home = qv::test::testHome();
    const QString browser = home + QStringLiteral("/bin/test-browser");
    writeFile(browser, "#!/bin/sh\n", true);
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    // The quotes keep a program path with spaces in one piece. %u stands for the address to open
    // and is not part of the program that the lookup returns.
    writeFile(apps + QStringLiteral("/test-browser.desktop"),
        "[Desktop Entry]\nType=Application\nName=Browser\nExec=\"" + browser.toUtf8() + "\" %u\n");
    writeFile(
        apps + QStringLiteral("/gone.desktop"), "[Desktop Entry]\nType=Application\nExec=/nonexistent/program %u\n");
    // The entry listed first names a program that does not exist, so the lookup has to go on to
    // the second.
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
        "[Default Applications]\ntext/html=gone.desktop;test-browser.desktop;\n");

    const QString page = home + QStringLiteral("/page.htm");
    writeFile(page, "\"<HTML> <\\HTML>\"\r\n");
    EXPECT_EQ(Shell::associatedProgram(page), browser);
}

TEST(ShellTest, HooksReplaceTheOutwardActions)
{
    QList<QUrl> opened;
    QStringList started;
    // This hook reports success and the next one failure, so the results checked below show that
    // each hook's own answer is passed back.
    Shell::setOpenHook([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    Shell::setStartHook([&started](const QString& program, const QStringList& args) {
        started << program << args;
        return false;
    });
    Shell::setAssociationHook([](const QString&) { return QString(); });

    EXPECT_TRUE(Shell::openUrl(QUrl(QStringLiteral("https://example.org/help"))));
    EXPECT_TRUE(Shell::openDocument(QStringLiteral("/tmp/Process Log.txt")));
    EXPECT_FALSE(
        Shell::startProgram(QStringLiteral("/usr/bin/browser"), { QStringLiteral("https://example.org/help") }));
    EXPECT_EQ(Shell::associatedProgram(QStringLiteral("/tmp/x.htm")), QString());

    ASSERT_EQ(opened.size(), 2);
    // A document goes through the same hook as an address, with its path turned into a file URL.
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(QStringLiteral("/tmp/Process Log.txt")));
    EXPECT_EQ(
        started, (QStringList { QStringLiteral("/usr/bin/browser"), QStringLiteral("https://example.org/help") }));

    // The hooks are static and two of them refer to lists local to this test, so they are taken
    // out before those lists go.
    Shell::setOpenHook({});
    Shell::setStartHook({});
    Shell::setAssociationHook({});
}

TEST(ShellTest, StartingAMissingProgramFails)
{
    // No hook is set here, so the start is really attempted.
    EXPECT_FALSE(Shell::startProgram(QStringLiteral("/nonexistent/program")));
}
