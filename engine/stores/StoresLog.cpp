/*
 * Defines the stores' logging category, which passes warnings and worse by default.
 */
#include "engine/stores/StoresLog.h"

Q_LOGGING_CATEGORY(lcEngineStores, "qv.engine.stores", QtWarningMsg)
