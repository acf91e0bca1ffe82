/*
 * Turns byte counts into short size texts and tests folder-name templates, both inside one shared
 * error trap and without keeping state between calls.
 */
#include "controlpanel/shell/PanelUtils.h"

#include "archiveutils/FolderNameTemplate.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ErrorTrap.h"
#include "platform/runtime/NumberPattern.h"

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, PanelUtils::module);

} // namespace

QString PanelUtils::DisplayFileSizeText(qint64 bytes)
{
    return s_trap.value("DisplayFileSizeText", QString(), [bytes] {
        if (bytes == 0)
            return QString();
        if (bytes < 1000)
            return NumberPattern::format(double(bytes), QStringLiteral("###,##0 Bytes"));
        // The unit is chosen by the unrounded count, so a value just under a limit can round up to
        // it: 999,999 bytes gives 999.999 and reads as 1,000 Kb, not 1 Mb.
        if (bytes < 1000000)
            return NumberPattern::format(bytes / 1e3, QStringLiteral("###,##0 Kb"));
        if (bytes < 1000000000)
            return NumberPattern::format(bytes / 1e6, QStringLiteral("###,##0 Mb"));
        return NumberPattern::format(bytes / 1e9, QStringLiteral("###,##0.000 Gb"));
    });
}

bool PanelUtils::ValidateFolderFormat(const QString& folderTemplate)
{
    return s_trap.value("ValidateFolderFormat", false, [&] { return FolderNameTemplate::producesName(folderTemplate); });
}

} // namespace qv
