#pragma once

#include "platform/system/BackgroundCall.h"
#include "platform/widgets/TDriveComboBox.h"
#include "results/FileActions.h"
#include "search/SearchFields.h"
#include "search/SearchShared.h"
#include "window/SharedState.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class ResultModel;
class SearchRun;
struct ActionBatch;

namespace platform {
class TDirectoryListBox;
struct TCustomDrawCanvas;
class TGauge;
class TListView;
class TTimer;
} // namespace platform

// The program's one window: every control, every handler and the search.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    // `drives` says where the drive picker and the folder list read the
    // mounted file systems from; tests point it at a fixture.
    explicit TForm3(QWidget* parent = nullptr, const platform::DriveSources& drives = {});
    ~TForm3() override;

    platform::TDriveComboBox* DriveComboBox1;
    platform::TDirectoryListBox* DirectoryListBox1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLabel* Label1;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QPushButton* Button2;
    platform::TListView* ListView1;
    QLabel* Label4;
    platform::TGauge* Gauge1;
    platform::TTimer* Timer1;

    // Set-up and run control (UI thread).
    void FormCreate();
    void CheckBox1Click();
    void DriveComboBox1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();

    // Opens `folder` in the folder list as the user would, with the drive
    // picker following it. The folder is looked at off this thread:
    // `answered` gets 0 once it is open, or the reason (an errno value) it
    // cannot be, with nothing changed (ECANCELED: the user opened something
    // else first).
    void OpenStartFolder(const std::string& folder, std::function<void(int error)> answered = {});

    // The result list (UI thread).
    void AttachSystemImageLists();
    int lvwFilesGetImageIndex(int row) const;
    void ListView1ColumnClick(int column);
    int ListView1Compare(int row1, int row2) const;
    void ListView1CustomDrawSubItem(int row, int subItem, unsigned state,
                                    platform::TCustomDrawCanvas& canvas);
    void ListView1DblClick();
    void ListView1KeyDown(int Key, Qt::KeyboardModifiers Shift);
    // The row's menu: "Abrir", "Abrir la carpeta contenedora", "Copiar
    // ruta", "Borrar…", "Mover a la papelera", each acting on the row it was
    // opened on, and "Guardar lista…".
    void ListView1ContextPopup(int row, QPoint globalPos);
    void ShowFolderItemClick();
    void CopyPathItemClick();
    // Moves the selected row's file to the desktop's trash, asking nothing.
    void TrashItemClick();
    // Open, delete, trash and the containing folder run off this thread;
    // how many have not answered yet.
    int FileActionsPending() const { return fileActionsPending_; }
    // The strip over the foot of the list that says a file action waits
    // for its disk; shown while one has waited longer than kSlowCall.
    QWidget* SlowStrip() const { return slowStrip_; }
    QMenu* RowMenu() const { return rowMenu_; }
    // Ctrl+C on the list: the paths of the selected rows, as "Copiar ruta"
    // puts one there.
    void ListView1CopyKey();
    // "Guardar lista…" (Ctrl+S, and the menus of the list and of its rows):
    // the rows shown, in their order, as CSV or as paths, written off the
    // window's thread.
    void SaveListClick();
    // The menu beside the rows: "Guardar lista…" alone.
    QMenu* ListMenu() const { return listMenu_; }

    // The folder search of `run`: runs on the run's worker thread and
    // reaches the window only through the run's action stream.
    void SearchFolder(SearchRun& run, std::string Dir, const std::string& Mask, bool Recursive);
    // How many helper threads read file sizes ahead of the walks that begin
    // from now on (kAutomaticHelpers, the default: one per core beyond the
    // walk's own); for the tools and the tests.
    void SetReadAheadHelpers(int count) { readAheadHelpers_.store(count); }

    ResultModel* Results() const { return results_; }
    // The run of the last "Buscar" (none before the first); its report
    // holds what its walk could not do.
    const SearchRun* CurrentRun() const { return currentRun_.get(); }

    // True when no search worker of this window is still running.
    bool Idle() const;
    // Ends every worker of this window at its next entry and waits for them.
    bool StopWorkers(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // The current run's worker has ended and all it reported is applied.
    void RunFinished();
    // Raised on a worker's thread once it has issued its last action; queued
    // to the window, so the end of a walk is shown at once.
    void WorkerFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls(const platform::DriveSources& drives);
    void FitFontToLayout();
    void ApplyPendingActions();
    void ApplyBatch(ActionBatch& batch);
    // What a search shares with this window: the unit's shared state and
    // the field copies.
    SearchShared Shared() const;
    void SetIdleState();
    void SetUpKeyboardAndNames();
    void NameCount();
    void CreateRowMenu();
    // Runs `handler` on the row the menu was opened on, if it is still there.
    void RunOnMenuRow(void (TForm3::*handler)());
    // Asks, then deletes the selected row's file: the Delete key and the
    // row menu's "Borrar…" both come here.
    void DeleteSelectedFile();
    // Starts a file action on `file` with `start(done, slow)`; `answered`
    // gets its outcome unless its row was gone by then. One that waits
    // long says so in the slow strip until it answers.
    using FileActionStart = std::function<void(ActionDone done, std::function<void()> slow)>;
    void StartFileAction(const FoundFile& file, const FileActionStart& start,
                         std::function<void(const ActionOutcome&)> answered);
    void CreateSlowStrip();
    void ShowSlowStrip(const QString& shownName);

    SearchFields fields_; // what the worker reads of the fields, kept current on every edit
    // Read by each walk as it begins, on its worker's thread.
    std::atomic<int> readAheadHelpers_{kAutomaticHelpers};
    ResultModel* results_;
    QTimer* applyTimer_;
    QMenu* rowMenu_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QAction* saveListAction_ = nullptr;
    // Saves still being written: each one's failure still gets its box.
    std::vector<platform::BackgroundCall> saves_;
    QString lastSaveFolder_;        // where the dialog starts: the folder last saved into
    QPersistentModelIndex menuRow_; // the row the menu is open on
    QFrame* slowStrip_ = nullptr;
    QLabel* slowText_ = nullptr;
    int fileActionsPending_ = 0;
    unsigned lastFileAction_ = 0;
    std::set<unsigned> slowFileActions_; // started, waited long, not answered yet
    std::shared_ptr<SearchRun> currentRun_;
    // Runs whose workers may still be alive (a stopped or superseded walk).
    std::vector<std::shared_ptr<SearchRun>> runs_;
    // Drive changes asked of the folder list: only the latest one's answer
    // may set the picker back.
    unsigned driveAsks_ = 0;
};

extern TForm3* Form3;
