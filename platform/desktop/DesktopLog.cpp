/*
 * Defines the desktop layer's logging category, which starts at warnings.
 */
#include "platform/desktop/DesktopLog.h"

Q_LOGGING_CATEGORY(lcDesktop, "qv.desktop", QtWarningMsg)
