/*
 * Defines the Qt logging category that filters messages under the name qv.errorviewer.
 */
#include "errorviewer/ErrorViewerLog.h"

Q_LOGGING_CATEGORY(lcErrorViewer, "qv.errorviewer")
