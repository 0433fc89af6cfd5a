#pragma once

#include <QLoggingCategory>

// The program's one logging category, "buscador". It reports what would
// otherwise fail in silence (a worker that cannot start, why a program could
// not be started); per-file failures inside the walk are at debug level, off
// unless QT_LOGGING_RULES="buscador.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcBuscador)
