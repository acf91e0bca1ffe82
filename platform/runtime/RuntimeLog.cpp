/*
 * Defines the runtime log category, with warnings and above enabled by default.
 */
#include "platform/runtime/RuntimeLog.h"

Q_LOGGING_CATEGORY(lcRuntime, "qv.runtime", QtWarningMsg)
