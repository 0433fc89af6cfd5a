#pragma once

#include <QString>

#include <memory>
#include <string>

namespace platform {

// Why the file could not be opened, when FileOpener has nothing more precise
// to say than "no program could open it".
inline constexpr int kNoProgram = -1;

// A file type, as the desktop names it.
struct FileType {
    QString name;        // the content type, e.g. "application/pdf"
    QString description; // in the user's language; empty when the desktop has no other name
};

// The desktop's default program for one file: looked up where waiting for
// a file system does no harm, started where the program is wanted. The
// program is started directly with the file as one argument: no shell and
// no command line is ever built from the name.
class FileOpener {
public:
    // Reads the type of the file at `path` (the file system's bytes) from the
    // file itself and finds the program for it. May wait as long as the
    // file system does: never call it on the window's thread.
    static FileOpener For(const std::string& path);

    // 0 when a program was found; ENAMETOOLONG when the path is too long for
    // any program to be handed it (a file deeper than PATH_MAX); kNoProgram
    // when the file cannot be read or no program handles its type.
    int Error() const { return error_; }
    // Why not, in the user's language where the system gives it one (GIO's
    // message); empty when nothing more is known, or when the reason is the
    // file's type (UnhandledType).
    const QString& Reason() const { return reason_; }
    // The file's type when no program handles it; no name otherwise.
    const FileType& UnhandledType() const { return unhandledType_; }

    // Starts the program found with the file; touches no file system (the
    // file is handed over by name). Returns 0, or kNoProgram with Reason()
    // set when the program could not be started.
    int Launch();

private:
    std::string path_;
    std::shared_ptr<void> app_; // the GAppInfo found
    int error_ = kNoProgram;
    QString reason_;
    FileType unhandledType_;
};

} // namespace platform
