#pragma once

#include <QLoggingCategory>

// The program's one logging category, "buscador". It reports what would
// otherwise fail in silence (a worker that cannot start or ends on an error,
// why a file could not be opened with a program, a mount table that cannot
// be read); per-file failures inside the walk and missing toolkit
// translations are at debug level, off unless
// QT_LOGGING_RULES="buscador.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcBuscador)
