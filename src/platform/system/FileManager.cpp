/*
 * Sends one asynchronous D-Bus method call asking for the files to be shown, and turns its
 * outcome, or the lack of a bus, into a single bool delivered from the event loop.
 */
#include "platform/system/FileManager.h"

#include "platform/system/Logging.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>
#include <QObject>

#include <utility>

namespace platform {

// `context` must live on the calling thread, since it becomes the watcher's parent there.
void ShowItems(const QStringList& uris, QObject* context, std::function<void(bool shown)> done,
               int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcBuscador) << "no session bus to ask a file manager on:"
                           << bus.lastError().message();
        // Answered from the event loop, as a reply would be.
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // No start-up notification id: the file manager raises its own window.
    call << uris << QString();
    // Destroying `context` deletes this child and so drops the reply. A call unanswered after
    // `timeoutMs` finishes as an error, so the handler below covers timeouts too.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
            // Deferred because the watcher is still emitting this signal and its error is read
            // below.
            watcher->deleteLater();
            if (watcher->isError()) {
                const QDBusError error = watcher->error();
                qCInfo(lcBuscador).nospace() << "no file manager showed the file: " << error.name()
                                             << ": " << error.message();
            }
            // The reply's arguments are not read: any answer but an error counts as shown.
            done(!watcher->isError());
        });
}

} // namespace platform
