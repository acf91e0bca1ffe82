/*
 * Defines the periods' logging category; debug and info messages are off by default.
 */
#include "engine/periods/PeriodsLog.h"

Q_LOGGING_CATEGORY(lcEnginePeriods, "qv.engine.periods", QtWarningMsg)
