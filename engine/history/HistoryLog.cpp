/*
 * Defines the history's logging category, which by default passes warnings and above.
 */
#include "engine/history/HistoryLog.h"

Q_LOGGING_CATEGORY(lcEngineHistory, "qv.engine.history", QtWarningMsg)
