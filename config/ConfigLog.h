#pragma once

#include <QLoggingCategory>

// Developer diagnostics of the configuration store.
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
