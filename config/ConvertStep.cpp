/*
 * Runs an external program that converts a configuration tree between two versions, and waits
 * until the tree shows the result. SetFile comes first: it takes both versions and the path from
 * the file's name, and Convert returns false while no file is set. Convert chooses the direction
 * from the tree's present version, starts the program, then polls that version from a local event
 * loop until it matches or time runs out.
 */
#include "config/ConvertStep.h"

#include "platform/automation/AutomationError.h"
#include "config/ConfigLog.h"
#include "interfaces/ErrorTrap.h"
#include "platform/desktop/Shell.h"
#include "platform/runtime/VariantConversion.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace qv {

namespace {

    // In milliseconds, and shared by all steps; a change applies to waits that begin after it.
    int s_waitLimit = 60000;
    constexpr int s_pollInterval = 100;

    const ErrorTrap s_trap(QStringLiteral("Config"), QStringLiteral("ConvertStep"));

    qint16 toVersion(double number)
    {
        const Converted<QVariant> version = VariantConversion::convert(number, VariantKind::Integer);
        if (!version)
            throw AutomationError(version.errorNumber(), version.errorText());
        return version.value.value<qint16>();
    }

} // namespace

ConvertStep::ConvertStep() = default;

void ConvertStep::setWaitLimit(int milliseconds)
{
    s_waitLimit = milliseconds;
}

qint16 ConvertStep::storedVersion(const ObjectHandle& tree)
{
    const QVariant content = tree.call(QStringLiteral("GetContent"), { QStringLiteral("Version") });
    const Converted<QVariant> version = VariantConversion::convert(content, VariantKind::Integer);
    if (!version)
        throw AutomationError(version.errorNumber(), version.errorText());
    return version.value.value<qint16>();
}

bool ConvertStep::SetFile(const QString& pobjFile)
{
    // Cleared before the name is examined, so a refused file also removes the one set earlier.
    m_lowVersion = m_highVersion = 0;
    m_fileName.clear();
    m_folder.clear();
    m_file.clear();
    return s_trap.value("SetFile", false, [&] {
        const QFileInfo info(pobjFile);
        const QString name = info.fileName();
        if (name.right(4).toUpper() != QLatin1String(".EXE"))
            return false;
        const QStringList parts = name.split(QLatin1Char('-'));
        // "Step-Config-3-4.EXE" splits into "Step", "Config", "3" and "4.EXE". One more hyphen
        // makes five parts and is refused. These two words must match in case, unlike the suffix.
        if (parts.size() != 4 || parts.at(0) != QLatin1String("Step") || parts.at(1) != QLatin1String("Config"))
            return false;
        const double low = VariantConversion::leadingNumber(parts.at(2));
        const double high = VariantConversion::leadingNumber(parts.at(3).chopped(4));
        // Written as a negation so that a NaN would be refused as well.
        if (!(low > 0) || !(high > 0))
            return false;
        // Both conversions can throw, so they finish before any member is set.
        const qint16 lowVersion = toVersion(low);
        const qint16 highVersion = toVersion(high);
        m_lowVersion = lowVersion;
        m_highVersion = highVersion;
        m_fileName = name;
        m_folder = info.absolutePath();
        m_file = info.absoluteFilePath();
        return true;
    });
}

bool ConvertStep::Convert(const ObjectHandle& pobjConfig)
{
    return s_trap.value("Convert", false, [&] {
        if (m_fileName.isEmpty())
            return false;
        const qint16 version = storedVersion(pobjConfig);
        qint16 target = 0;
        // With versions 3 and 4, a tree at 3 goes to 4 and one at 4 goes to 3; a tree at 5 is left
        // alone.
        if (version == m_lowVersion)
            target = m_highVersion;
        else if (version == m_highVersion)
            target = m_lowVersion;
        else
            return false;
        // The program is built only from the step's folder and a name of the step form, and
        // started directly, never through a shell.
        const QString program = QDir(m_folder).filePath(m_fileName);
        if (!Shell::startProgram(program))
            throw AutomationError(53, QStringLiteral("File not found: ") + program);
        return waitForVersion(pobjConfig, target);
    });
}

bool ConvertStep::waitForVersion(const ObjectHandle& tree, qint16 target)
{
    if (storedVersion(tree) == target)
        return true;
    // The program changes the tree through this server: keep serving calls while waiting.
    const QDeadlineTimer deadline(s_waitLimit);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(s_pollInterval);
    bool reached = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // An exception must not escape into the event loop. A failed read counts as not there yet,
        // and the next tick tries again.
        try {
            reached = storedVersion(tree) == target;
        } catch (const std::exception&) {
            reached = false;
        }
        // The version is read before the deadline is looked at, so a change just before the limit
        // still counts.
        if (reached || deadline.hasExpired())
            loop.quit();
    });
    // With a limit of 0 the wait ends here, without entering the loop.
    if (deadline.hasExpired())
        return false;
    poll.start();
    loop.exec();
    qCInfo(lcConfig) << m_fileName << (reached ? "reached" : "did not reach") << "version" << target;
    return reached;
}

} // namespace qv
