// GLib's headers come first: they use names Qt's keywords would take over.
#include <gio/gio.h>

#include "platform/system/FileOpener.h"

#include "platform/system/Logging.h"
#include "platform/text/Utf8.h"

#include <climits>
#include <cerrno>
#include <memory>

namespace platform {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The log says why, in its own words; the box shows `detail`, the system's.
// Texts that may hold the name are quoted, so odd bytes show escaped.
void LogNoProgram(const std::string& path, const char* why, const QString& detail) {
    if (detail.isEmpty())
        qCWarning(lcBuscador).nospace() << "cannot open " << ShownText(path) << ": " << why;
    else
        qCWarning(lcBuscador).nospace()
            << "cannot open " << ShownText(path) << ": " << why << ": " << detail;
}

QString MessageOf(const GError* error) {
    return error ? QString::fromUtf8(error->message) : QString();
}

// GIO's messages quote the file's name: the box shows them with marks, as
// every name is shown; the log keeps them as they came (quoted, escaped).
QString Shown(const QString& message) {
    return message.isEmpty() ? message : ShownText(QStringView(message));
}

FileType TypeOf(const char* type) {
    gchar* description = g_content_type_get_description(type);
    FileType known{QString::fromUtf8(type),
                   description ? QString::fromUtf8(description) : QString()};
    g_free(description);
    if (known.description == known.name) known.description.clear();
    return known;
}

} // namespace

FileOpener FileOpener::For(const std::string& path) {
    FileOpener opener;
    opener.path_ = path;
    if (path.empty() || path.find('\0') != std::string::npos) return opener;
    // A program is handed the path itself, and the system takes no path
    // this long in one call: none could open the file.
    if (path.size() >= PATH_MAX) {
        opener.error_ = ENAMETOOLONG;
        return opener;
    }
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));

    // The type comes from the file itself (its name, and its first bytes when
    // the name says nothing); a file that is gone fails here.
    GError* rawError = nullptr;
    const GObjectPtr<GFileInfo> info(g_file_query_info(file.get(),
                                                       G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
    const GErrorPtr error(rawError);
    if (!info) {
        const QString message = MessageOf(error.get());
        LogNoProgram(path, "its type cannot be told", message);
        opener.reason_ = Shown(message);
        return opener;
    }
    const char* type = g_file_info_get_content_type(info.get());
    if (!type) {
        LogNoProgram(path, "its type cannot be told", {});
        return opener;
    }
    GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
    if (!app) {
        opener.unhandledType_ = TypeOf(type);
        LogNoProgram(path, "no program handles its type", QString::fromUtf8(type));
        return opener;
    }
    opener.app_ = std::shared_ptr<void>(app, [](void* object) { g_object_unref(object); });
    opener.error_ = 0;
    return opener;
}

int FileOpener::Launch() {
    if (error_ != 0) return error_;
    const GObjectPtr<GFile> file(g_file_new_for_path(path_.c_str()));
    GList files{};
    files.data = file.get();
    GError* rawError = nullptr;
    const gboolean launched =
        g_app_info_launch(static_cast<GAppInfo*>(app_.get()), &files, nullptr, &rawError);
    const GErrorPtr error(rawError);
    if (launched == FALSE) {
        const QString message = MessageOf(error.get());
        LogNoProgram(path_, "the program did not start", message);
        reason_ = Shown(message);
        error_ = kNoProgram;
        return error_;
    }
    return 0;
}

} // namespace platform
