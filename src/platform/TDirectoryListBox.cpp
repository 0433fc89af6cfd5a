/*
 * Shows one folder path as the list's single row, at first the working folder; setting a different
 * path refills the row before the signal goes out.
 */
#include "platform/TDirectoryListBox.h"

#include <unistd.h>

#include <memory>

namespace platform {

namespace {

std::string WorkingFolder() {
    // Given a null buffer, getcwd allocates the result, which must be released with free.
    std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    directory_ = WorkingFolder();
    Fill();
}

void TDirectoryListBox::SetDirectory(const std::string& bytes) {
    if (bytes == directory_) return;
    directory_ = bytes;
    Fill();
    Q_EMIT DirectoryChanged();
}

void TDirectoryListBox::Fill() {
    clear();
    addItem(QString::fromUtf8(directory_.data(), static_cast<qsizetype>(directory_.size())));
}

} // namespace platform
