// GLib's headers come first: they use names Qt's keywords would take over.
#include <gio/gio.h>

#include "platform/system/FileTrash.h"

#include "platform/system/Logging.h"
#include "platform/text/Utf8.h"

#include <cerrno>
#include <memory>

namespace platform {

int TrashFile(const std::string& path, QString& reason) {
    if (path.empty() || path.find('\0') != std::string::npos) return ENOENT;
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed) return 0;
    int code = EIO;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
        code = ENOENT;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
        code = kNoTrash;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) {
        code = EACCES;
    }
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    qCWarning(lcBuscador).nospace() << "cannot trash " << ShownText(path) << ": " << message;
    // GIO's message quotes the name: the box shows it with marks, as every
    // name is shown.
    reason = message.isEmpty() ? message : ShownText(QStringView(message));
    if (error) g_error_free(error);
    return code;
}

} // namespace platform
