/*
 * Defines the logging category, whose debug messages are off by default.
 */
#include "platform/outlook/OutlookLog.h"

Q_LOGGING_CATEGORY(lcOutlook, "qv.outlook", QtWarningMsg)
