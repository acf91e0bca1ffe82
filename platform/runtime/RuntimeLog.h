#pragma once

#include <QLoggingCategory>

// Developer diagnostics of the runtime layer (switch on with QT_LOGGING_RULES="qv.runtime=true").
Q_DECLARE_LOGGING_CATEGORY(lcRuntime)
