#pragma once

#include "platform/system/Drives.h"

#include <QListWidget>

#include <map>
#include <string>

namespace platform {

// The folder list: the drive's root, the folders down to the current folder,
// and the current folder's subfolders, indented like a tree. The current
// folder is where a search starts, and is kept as the process working folder.
// Paths are bytes, since Linux names need not be valid UTF-8.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    // Item data: the entry's full path (QByteArray) and its tree depth (int).
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kDepthRole = Qt::UserRole + 1;

    explicit TDirectoryListBox(QWidget* parent = nullptr);
    explicit TDirectoryListBox(DriveSources sources, QWidget* parent = nullptr);

    const std::string& Directory() const { return directory_; }
    // Makes `bytes` the current folder, and tries to make it the working
    // folder; it becomes current even when it cannot be entered.
    void SetDirectory(const std::string& bytes);

    // The root of the list: the drive last set, or the listed mount holding
    // a folder set directly.
    const std::string& Drive() const { return drive_; }
    // Goes back to where the list last was on that drive (else its mount
    // point), or to the mount point when that folder cannot be entered.
    // False, with nothing changed, when neither can be entered.
    bool SetDrive(const std::string& mountPath);
    // Opens `bytes` (relative ones from the working folder) as an entry of
    // the list is opened, on the listed mount holding it. Returns 0, or the
    // reason (an errno value) it cannot be entered, with nothing changed.
    int OpenFolder(const std::string& bytes);

Q_SIGNALS:
    void DirectoryChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open(const QModelIndex& index);
    void MakeCurrent(std::string folder, std::string drive);
    void Fill();

    DriveSources sources_;
    std::string directory_;
    std::string drive_;
    std::map<std::string, std::string> lastFolder_; // per drive, during this run
};

} // namespace platform
