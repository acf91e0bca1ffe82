/*
 * Defines the agents' logging category; debug and info stay off unless logging rules enable them.
 */
#include "engine/agents/AgentsLog.h"

Q_LOGGING_CATEGORY(lcEngineAgents, "qv.engine.agents", QtWarningMsg)
