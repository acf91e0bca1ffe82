#pragma once

#include <QString>

class QWidget;

namespace qv::test {

// Saves the widget as it shows, as <name>.png in QV_SCREENSHOT_DIR when that is set, for review.
void saveScreenshot(QWidget& widget, const QString& name);

} // namespace qv::test
