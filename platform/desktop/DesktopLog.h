#pragma once

#include <QLoggingCategory>

// Developer diagnostics of the desktop layer (switch on with QT_LOGGING_RULES="qv.desktop=true").
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
