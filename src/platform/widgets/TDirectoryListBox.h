#pragma once

#include "platform/system/BackgroundCall.h"
#include "platform/system/Drives.h"
#include "platform/system/EntryListing.h"

#include <QListWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// The folder list: the drive's root, the folders down to the current folder,
// and the current folder's subfolders, indented like a tree. The current
// folder is where a search starts. It is kept as a path only: the list never
// changes the process's working folder and holds no descriptor of a folder it
// shows, so a drive it shows can be unmounted. Paths are bytes, since Linux
// names need not be valid UTF-8.
//
// Nothing here touches a folder on the window's thread: a folder on a network
// share whose server went away would freeze the window for good. Listings,
// the checks of links and the checks that a folder can be entered run on
// threads of their own (RunInBackground), and their answers are shown when
// they come; an answer for a folder the user has left is dropped. An answer
// that takes longer than kSlowCall is announced by an entry of its own at the
// end of the list, and the user can go on meanwhile.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    // Item data: the entry's full path (QByteArray; none for the entry that
    // says the list is waiting) and its tree depth (int).
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kDepthRole = Qt::UserRole + 1;

    // What the entry that says the list is waiting reads, in the window's
    // language: waiting for a folder (given by its shown name), or for the
    // checks of the current folder's links. Without them the entry is there
    // all the same, with no text.
    struct WaitingTexts {
        std::function<QString(const QString& folder)> forFolder;
        QString forLinks;
    };

    explicit TDirectoryListBox(QWidget* parent = nullptr);
    explicit TDirectoryListBox(DriveSources sources, WaitingTexts texts = {},
                               QWidget* parent = nullptr);

    const std::string& Directory() const { return directory_; }
    // Makes `bytes` the current folder at once, even when it cannot be
    // entered; its subfolders are shown once they are read.
    void SetDirectory(const std::string& bytes);

    // The root of the list: the drive last set, or the listed mount holding
    // a folder set directly.
    const std::string& Drive() const { return drive_; }

    // How an open or a drive change ended: 0 when done, else the reason (an
    // errno value) it could not be, with nothing changed; ECANCELED when a
    // later open or drive change took its place before it was answered.
    using Answer = std::function<void(int error)>;

    // Goes back to where the list last was on that drive (else its mount
    // point), or to the mount point when that folder cannot be entered;
    // EACCES, ENOENT, ... with nothing changed when neither can be entered.
    void SetDrive(const std::string& mountPath, Answer answer = {});
    // Opens `bytes` (relative ones from the working folder) as an entry of
    // the list is opened, on the listed mount holding it.
    void OpenFolder(const std::string& bytes, Answer answer = {});

    // An open or a drive change has not been answered yet.
    bool Opening() const { return opening_.Pending(); }
    // Something asked of a file system has not been answered yet: an open,
    // or the subfolders of the current folder.
    bool Busy() const { return opening_.Pending() || listing_.Pending(); }
    // The entry that says what the list waits for, or null.
    QListWidgetItem* WaitingEntry() const { return waiting_; }

    // What a thread of its own learned of a folder (defined where it is
    // read).
    struct FolderRead;

Q_SIGNALS:
    void DirectoryChanged();
    // Every subfolder of the current folder is shown (or it could not be
    // read).
    void Filled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open(const QModelIndex& index);
    // Enters the first of `candidates` that can be entered, off this thread.
    void StartOpen(std::vector<std::string> candidates, std::string drive, std::string waitName,
                   Answer answer);
    void OpenAnswered(FolderRead read, const std::string& drive);
    void DropOpen();
    // True when `folder` was not the current folder.
    bool MakeCurrent(std::string folder, std::string drive);
    void ReadSubfolders();
    void CheckLinks(std::vector<ListedEntry> unsure);
    void Fill();
    void ShowWaiting();

    DriveSources sources_;
    WaitingTexts texts_;
    std::string directory_;
    std::string drive_;
    std::map<std::string, std::string> lastFolder_; // per drive, during this run

    std::vector<std::string> subfolders_; // of the current folder, sorted as shown
    std::string filledFor_;               // the folder the entries were last made for
    BackgroundCall listing_;              // of the current folder's subfolders
    bool listingSlow_ = false;
    bool checkingLinks_ = false; // the listing is shown; its links are being checked

    BackgroundCall opening_;
    std::vector<std::string> openingTargets_;
    std::string openingName_; // shown while the open waits
    Answer openingAnswer_;
    bool openingSlow_ = false;

    QListWidgetItem* waiting_ = nullptr;
};

} // namespace platform
