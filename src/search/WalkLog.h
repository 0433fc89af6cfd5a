#pragma once

#include "platform/system/Logging.h"

#include <QByteArray>

#include <string>

// A file the walk could do nothing or only part of its job with: dropped in
// silence, as the program promises, but told to whoever debugs it.
inline void LogFileFailure(const char* what, const std::string& dir, const std::string& name) {
    qCDebug(lcBuscador) << "walk:" << what << QByteArray::fromStdString(dir + name);
}
