/*
 * Defines the category LogFile warns through.
 */
#include "errorlog/ErrorLogDiagnostics.h"

// Warnings show by default; debug and info need switching on.
Q_LOGGING_CATEGORY(lcErrorLog, "qv.errorlog", QtWarningMsg)
