// GLib's headers come first: they use names Qt's keywords would take over.
#include <gio/gio.h>

#include "platform/system/ShellOpen.h"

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

// The box only says that no program could open the file; the log says why.
// Texts that may hold the name are quoted, so odd bytes show escaped.
int NoProgram(const std::string& path, const char* why, const QString& detail) {
    if (detail.isEmpty())
        qCWarning(lcBuscador).nospace() << "cannot open " << ShownText(path) << ": " << why;
    else
        qCWarning(lcBuscador).nospace()
            << "cannot open " << ShownText(path) << ": " << why << ": " << detail;
    return kNoProgram;
}

QString MessageOf(const GError* error) {
    return error ? QString::fromUtf8(error->message) : QString();
}

} // namespace

int ShellOpen(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return kNoProgram;
    // A program is handed the path itself, and the system takes no path
    // this long in one call: none could open the file.
    if (path.size() >= PATH_MAX) return ENAMETOOLONG;
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));

    // The type comes from the file itself (its name, and its first bytes when
    // the name says nothing); a file that is gone fails here.
    GError* rawError = nullptr;
    const GObjectPtr<GFileInfo> info(g_file_query_info(file.get(),
                                                       G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
    GErrorPtr error(rawError);
    if (!info) return NoProgram(path, "its type cannot be told", MessageOf(error.get()));
    const char* type = g_file_info_get_content_type(info.get());
    if (!type) return NoProgram(path, "its type cannot be told", {});

    const GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
    if (!app) return NoProgram(path, "no program handles its type", QString::fromUtf8(type));

    GList files{};
    files.data = file.get();
    rawError = nullptr;
    const gboolean launched = g_app_info_launch(app.get(), &files, nullptr, &rawError);
    error.reset(rawError);
    if (launched == FALSE)
        return NoProgram(path, "the program did not start", MessageOf(error.get()));
    return 0;
}

} // namespace platform
