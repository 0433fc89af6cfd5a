#pragma once

#include <QListWidget>

#include <string>

namespace platform {

// The folder list: shows the current folder, where a search starts. Folder
// paths are kept as bytes, since Linux names need not be valid UTF-8.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& bytes);

Q_SIGNALS:
    void DirectoryChanged();

private:
    void Fill();

    std::string directory_;
};

} // namespace platform
