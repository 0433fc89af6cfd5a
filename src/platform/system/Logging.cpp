/*
 * Defines the logging category, which drops debug messages by default.
 */
#include "platform/system/Logging.h"

Q_LOGGING_CATEGORY(lcBuscador, "buscador", QtInfoMsg)
