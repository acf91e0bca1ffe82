/*
 * Defines the engine core's logging category, with debug and info messages off by default.
 */
#include "engine/core/EngineCoreLog.h"

Q_LOGGING_CATEGORY(lcEngineCore, "qv.engine.core", QtWarningMsg)
