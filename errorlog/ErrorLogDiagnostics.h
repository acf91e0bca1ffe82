#pragma once

#include <QLoggingCategory>

// Developer diagnostics of the error log server (switch on with QT_LOGGING_RULES="qv.errorlog=true").
Q_DECLARE_LOGGING_CATEGORY(lcErrorLog)
