/*
 * Grabs a widget into a PNG file when the environment names a folder, and otherwise does nothing
 * at all.
 */
#include "tests/support/ReviewScreenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace qv::test {

void saveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace qv::test
