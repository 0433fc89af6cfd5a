#pragma once

#include <QStringList>

#include <functional>

class QObject;

namespace platform {

// How long the desktop's file manager has to take a ShowItems call. It may
// first have to be started by the bus (D-Bus activation), which can take a
// few seconds on a cold start; a file manager that has not answered by then
// is taken to be absent.
inline constexpr int kShowItemsTimeoutMs = 15000;

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus) to show `uris`, file URIs, selected in their folders. Never
// waits: `done` is called later on the calling thread with true once a file
// manager has taken the call, false when none did (no session bus, no such
// service on it, an error reply, or no reply within `timeoutMs`). Nothing is
// called once `context` is gone.
void ShowItems(const QStringList& uris, QObject* context, std::function<void(bool shown)> done,
               int timeoutMs = kShowItemsTimeoutMs);

} // namespace platform
