/*
 * Defines the logging category qv.configviewer, which Qt's filter rules address by name.
 */
#include "configviewer/ConfigViewerLog.h"

Q_LOGGING_CATEGORY(lcConfigViewer, "qv.configviewer")
