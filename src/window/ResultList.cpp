// The handlers of TForm3 that serve the result list ListView1: icons,
// sorting, the focused-row highlight, opening and deleting a found file,
// copying paths, the row's menu and the list's.
#include "window/Unit3.h"

#include "platform/system/FileDelete.h"
#include "platform/system/FileTrash.h"
#include "platform/system/FileOpener.h"
#include "platform/text/Utf8.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView.h"
#include "results/FileActions.h"
#include "results/ResultLook.h"
#include "results/ResultModel.h"
#include "results/ResultSort.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPersistentModelIndex>

#include <utility>
#include <vector>

// The list is given addresses of the objects SystemImageList returns, not copies, so they must
// outlive its use of them; true picks the large icons, false the small.
void TForm3::AttachSystemImageLists() {
    ListView1->SetLargeImages(&platform::SystemImageList(true));
    ListView1->SetSmallImages(&platform::SystemImageList(false));
}

int TForm3::lvwFilesGetImageIndex(int row) const {
    return RowIconIndex(*results_, row);
}

// The column is stored before the rows move, because ListView1Compare reads SortColumn and has to
// agree with the new order.
void TForm3::ListView1ColumnClick(int column) {
    SortColumn.store(column);
    // The order ListView1Compare gives, stably.
    results_->Reorder(SortOrder(*results_, column));
}

int TForm3::ListView1Compare(int row1, int row2) const {
    return CompareRows(*results_, row1, row2, SortColumn.load());
}

void TForm3::ListView1CustomDrawSubItem(int /*row*/, int /*subItem*/, unsigned state,
                                        platform::TCustomDrawCanvas& canvas) {
    SetCellLook(state, canvas);
}

namespace {

// Shared by opening a file and opening its folder. Deleting and trashing have sentences of their
// own, since they must say that nothing was deleted or moved.
const QString kFolderChangedNothingOpened =
    QStringLiteral("La carpeta de este archivo cambió desde la búsqueda; no se abrió nada.");

QString NoProgramFor(const platform::FileType& type) {
    if (type.description.isEmpty())
        return QStringLiteral("Ningún programa abre los archivos de tipo %1.").arg(type.name);
    // Both values go in with a single arg call, so a "%2" inside the description is left as text
    // and not filled with the type's name.
    return QStringLiteral("Ningún programa abre los archivos de tipo «%1» (%2).")
        .arg(type.description, type.name);
}

// The second line of an action's failure box: why, as the system says it.
QString Why(const ActionOutcome& outcome, const QString& folderChanged) {
    // The most specific cause wins: a changed folder, then a ready-made reason, then a type no
    // program opens, and last the system's text for the error number. A code that is not positive
    // and matches none of these gives an empty line.
    if (outcome.error == platform::kFolderChanged) return folderChanged;
    if (!outcome.reason.isEmpty()) return outcome.reason;
    if (!outcome.unhandledType.name.isEmpty()) return NoProgramFor(outcome.unhandledType);
    if (outcome.error > 0) return platform::SystemErrorText(outcome.error);
    return {};
}

} // namespace

// Common frame of the file actions: it counts the action, then hands `start` two callbacks, one
// for the answer and one for a long wait. `start` is called before this returns, so callers may
// pass a lambda that captures their locals by reference; `answered` can run later and must not.
void TForm3::StartFileAction(const FoundFile& file, const FileActionStart& start,
                             std::function<void(const ActionOutcome&)> answered) {
    // Tells actions under way at the same time apart. If 4 and 5 are both slow and 4 answers, 5 is
    // still in the set and the strip stays up.
    const unsigned id = ++lastFileAction_;
    ++fileActionsPending_;
    start(
        [this, id, answered = std::move(answered)](const ActionOutcome& outcome) {
            // Done ahead of the dropped check, so that a dropped action also gives back its count
            // and its hold on the strip. The count balances only if each action answers exactly
            // once.
            --fileActionsPending_;
            slowFileActions_.erase(id);
            if (slowFileActions_.empty()) slowStrip_->hide();
            // Its row is gone: the user has moved on, and hears nothing of it.
            if (!outcome.dropped) answered(outcome);
        },
        [this, id, name = platform::ShownText(file.name)] {
            // Has to come before the answer: an id inserted after it would never be erased, and
            // the strip would not go away by itself.
            slowFileActions_.insert(id);
            ShowSlowStrip(name);
        });
}

// Builds the strip once and leaves it hidden; ShowSlowStrip fills and shows it. ListView1 must
// already have its place, as its geometry is read here and not followed afterwards.
void TForm3::CreateSlowStrip() {
    // Over the foot of the list, inside its frame: it hides a row at most,
    // and goes when the action answers or the user hides it.
    constexpr int kStripHeight = 24;
    const QRect list = ListView1->geometry();
    slowStrip_ = new QFrame(this);
    slowStrip_->setObjectName(QStringLiteral("SlowStrip"));
    slowStrip_->setFrameShape(QFrame::Box);
    slowStrip_->setAutoFillBackground(true);
    // Tooltip colours go into the roles the frame, the label and the button draw with. The
    // background shows only because autoFillBackground is on.
    QPalette look = slowStrip_->palette();
    look.setColor(QPalette::Window, look.color(QPalette::ToolTipBase));
    look.setColor(QPalette::WindowText, look.color(QPalette::ToolTipText));
    look.setColor(QPalette::ButtonText, look.color(QPalette::ToolTipText));
    slowStrip_->setPalette(look);
    // One pixel is left free for the list's frame on each side and below: with the list at y 100
    // and 200 high, the strip starts at 275 and ends at 299.
    slowStrip_->setGeometry(list.x() + 1, list.y() + list.height() - kStripHeight - 1,
                            list.width() - 2, kStripHeight);
    auto* layout = new QHBoxLayout(slowStrip_);
    layout->setContentsMargins(6, 0, 2, 0);
    slowText_ = new QLabel(slowStrip_);
    slowText_->setObjectName(QStringLiteral("SlowStripText"));
    // The text holds a file name, which must not be read as markup when it contains something like
    // "<b>".
    slowText_->setTextFormat(Qt::PlainText);
    auto* hide = new QToolButton(slowStrip_);
    hide->setObjectName(QStringLiteral("SlowStripHide"));
    hide->setText(QStringLiteral("Ocultar"));
    hide->setAutoRaise(true);
    // Hides the strip only: the action goes on, and the next one to become slow shows the strip
    // again.
    connect(hide, &QToolButton::clicked, slowStrip_, &QWidget::hide);
    layout->addWidget(slowText_, 1);
    layout->addWidget(hide);
    slowStrip_->hide();
}

void TForm3::ShowSlowStrip(const QString& shownName) {
    const QString text = QStringLiteral("El disco no responde: «%1» sigue esperando. Puede "
                                        "seguir usando la ventana.")
                             .arg(shownName);
    // The strip may never have been shown, so its layout is brought up to date before the room is
    // measured.
    slowStrip_->layout()->activate();
    // Width left for the text. With a strip of 500, a left margin of 6, a button of 60 and a
    // spacing of 6 it is 500 - 6 - 60 - 12 = 422. Only one gap lies between label and button; the
    // second spacing is slack.
    const int room = slowStrip_->width() - slowStrip_->layout()->contentsMargins().left() -
                     slowStrip_->findChild<QToolButton*>()->sizeHint().width() -
                     2 * slowStrip_->layout()->spacing();
    // Cut in the middle, so the start and the end of the sentence stay readable; the tooltip and
    // the accessible name keep it whole.
    slowText_->setText(slowText_->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    slowText_->setToolTip(text);
    slowText_->setAccessibleName(text);
    slowStrip_->show();
    // The list is a separate widget in the same place, so the strip has to be brought above it.
    slowStrip_->raise();
}

// Also the menu's open command, through RunOnMenuRow. A row that gives no file ends it without a
// message.
void TForm3::ListView1DblClick() {
    const int row = ListView1->Selected();
    std::optional<FoundFile> file = ActionFile(*results_, row);
    if (!file) return;
    // The answer may come after rows have been added or sorted, so the row is handed on as a
    // persistent index and not as a number.
    const QPersistentModelIndex asked(results_->index(row, 0));
    StartFileAction(
        *file,
        [&](ActionDone done, std::function<void()> slow) {
            OpenFoundFile(asked, *file, this, std::move(done), std::move(slow));
        },
        [this](const ActionOutcome& outcome) {
            // Zero means success and shows nothing. A file type without a program is therefore
            // reported only if the outcome carries an error too.
            if (outcome.error == 0) return;
            platform::FailureBox(this, QStringLiteral("No se pudo ejecutar la aplicación"),
                                 Why(outcome, kFolderChangedNothingOpened),
                                 QStringLiteral("Error"));
        });
}

// Modifiers are ignored, so Shift+Delete does the same as Delete alone.
void TForm3::ListView1KeyDown(int Key, Qt::KeyboardModifiers /*Shift*/) {
    if (Key == Qt::Key_Delete) DeleteSelectedFile();
}

// The file is read before the question and kept, so the answer applies to the file named in the
// box even if the selection changes meanwhile.
void TForm3::DeleteSelectedFile() {
    const int row = ListView1->Selected();
    std::optional<FoundFile> file = ActionFile(*results_, row);
    if (!file) return;

    // Rows keep arriving while the question is up, and a new run may clear
    // the list: the row is followed by identity, not by number.
    const QPersistentModelIndex asked(results_->index(row, 0));
    // The file's whole name below the question, so a name that draws like
    // another's is told apart before it goes.
    if (platform::MessageBox(this,
                             QStringLiteral("Seguro que desea borrar el archivo\n") +
                                 platform::ShownText(file->Path()),
                             QStringLiteral("Borrar"), platform::MessageIcon::None,
                             platform::MessageButtons::YesNo) != QMessageBox::Yes)
        return;

    // Reached only on a Yes. The index may have become invalid while the question was up and is
    // passed on as it stands.
    StartFileAction(
        *file,
        [&](ActionDone done, std::function<void()> slow) {
            DeleteFoundFile(*results_, asked, *file, this, std::move(done), std::move(slow));
        },
        [this](const ActionOutcome& outcome) {
            if (outcome.error == 0) return;
            // This case has its own headline, which already gives the cause, so the second line
            // stays empty. That is also why Why gets no folder text below.
            if (outcome.error == platform::kFolderChanged) {
                platform::FailureBox(this,
                                     QStringLiteral("La carpeta de este archivo cambió desde la "
                                                    "búsqueda; no se borró nada."),
                                     {}, QStringLiteral("Borrar"));
            } else {
                platform::FailureBox(this, QStringLiteral("No se pudo borrar el archivo"),
                                     Why(outcome, {}), QStringLiteral("Borrar"));
            }
        });
}

void TForm3::TrashItemClick() {
    const int row = ListView1->Selected();
    std::optional<FoundFile> file = ActionFile(*results_, row);
    if (!file) return;
    // Nothing is asked: the file can be put back from the trash.
    const QPersistentModelIndex asked(results_->index(row, 0));
    StartFileAction(
        *file,
        [&](ActionDone done, std::function<void()> slow) {
            TrashFoundFile(*results_, asked, *file, this, std::move(done), std::move(slow));
        },
        [this](const ActionOutcome& outcome) {
            if (outcome.error == 0) return;
            QString what;
            QString why;
            // The first two cases explain themselves and leave `why` empty; only the general
            // failure adds the system's reason.
            if (outcome.error == platform::kNoTrash) {
                what =
                    QStringLiteral("Este disco no tiene papelera; el archivo sigue en su sitio.");
            } else if (outcome.error == platform::kFolderChanged) {
                what = QStringLiteral("La carpeta de este archivo cambió desde la búsqueda; no "
                                      "se movió nada a la papelera.");
            } else {
                what = QStringLiteral("No se pudo mover el archivo a la papelera");
                why = Why(outcome, {});
            }
            platform::FailureBox(this, what, why, QStringLiteral("Mover a la papelera"));
        });
}

// Makes the save action and both menus and connects the list's signals to them. Meant to run once:
// a second call would connect each signal again, and one copy key press would copy twice.
void TForm3::CreateRowMenu() {
    // Ctrl+S anywhere in the window.
    saveListAction_ = new QAction(QStringLiteral("&Guardar lista…"), this);
    saveListAction_->setShortcut(QKeySequence::Save);
    connect(saveListAction_, &QAction::triggered, this, [this] { SaveListClick(); });
    // Adding the action to the window is what makes its shortcut work with the menus closed. The
    // same action sits in both menus, so its handler is connected only once.
    addAction(saveListAction_);

    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("RowMenu"));
    // The file commands go through RunOnMenuRow, so they act on the row the menu was opened on.
    // Saving the list concerns no single row and is added directly.
    rowMenu_->addAction(QStringLiteral("&Abrir"), this,
                        [this] { RunOnMenuRow(&TForm3::ListView1DblClick); });
    rowMenu_->addAction(QStringLiteral("Abrir la &carpeta contenedora"), this,
                        [this] { RunOnMenuRow(&TForm3::ShowFolderItemClick); });
    rowMenu_->addAction(QStringLiteral("&Copiar ruta"), this,
                        [this] { RunOnMenuRow(&TForm3::CopyPathItemClick); });
    rowMenu_->addSeparator();
    rowMenu_->addAction(QStringLiteral("&Borrar…"), this,
                        [this] { RunOnMenuRow(&TForm3::DeleteSelectedFile); });
    rowMenu_->addAction(QStringLiteral("Mover a la &papelera"), this,
                        [this] { RunOnMenuRow(&TForm3::TrashItemClick); });
    rowMenu_->addSeparator();
    rowMenu_->addAction(saveListAction_);
    connect(ListView1, &platform::TListView::ContextMenu, this,
            [this](int row, QPoint globalPos) { ListView1ContextPopup(row, globalPos); });

    // Shown where there is no row, so it offers only what needs none and leaves menuRow_ alone.
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("ListMenu"));
    listMenu_->addAction(saveListAction_);
    connect(ListView1, &platform::TListView::EmptyAreaMenu, this,
            [this](QPoint globalPos) { listMenu_->popup(globalPos); });
    connect(ListView1, &platform::TListView::CopyKey, this, [this] { ListView1CopyKey(); });
}

void TForm3::ListView1ContextPopup(int row, QPoint globalPos) {
    // Rows keep arriving while the menu is up: it follows its row by
    // identity, and acts on nothing once a new run has cleared the list.
    menuRow_ = QPersistentModelIndex(results_->index(row, 0));
    // popup returns at once, and the command is chosen later; hence the row is kept in a member
    // and not in a local.
    rowMenu_->popup(globalPos);
}

// Runs a handler that takes its row from the selection. If the menu was opened on row 5 and three
// rows were then inserted above it, menuRow_.row() gives 8, and that row is selected before the
// handler runs. Any wider selection is replaced by this one row.
void TForm3::RunOnMenuRow(void (TForm3::*handler)()) {
    if (!menuRow_.isValid()) return;
    // The actions work on the selected row, as the double-click and the
    // Delete key do: make it the menu's row again.
    ListView1->Selection()->setCurrentIndex(results_->index(menuRow_.row(), 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    (this->*handler)();
}

void TForm3::ShowFolderItemClick() {
    std::optional<FoundFile> file = ActionFile(*results_, ListView1->Selected());
    if (!file) return;
    // No row index is passed on here, unlike in the other actions: showing the folder needs just
    // the file.
    StartFileAction(
        *file,
        [&](ActionDone done, std::function<void()> slow) {
            ShowFoundFileInFolder(*file, this, std::move(done), std::move(slow));
        },
        [this](const ActionOutcome& outcome) {
            if (outcome.error == 0) return;
            platform::FailureBox(this, QStringLiteral("No se pudo abrir la carpeta contenedora"),
                                 Why(outcome, kFolderChangedNothingOpened),
                                 QStringLiteral("Error"));
        });
}

// Copies one path, without StartFileAction: there is no pending count, slow strip or failure box
// for it.
void TForm3::CopyPathItemClick() {
    if (const std::optional<std::string> path = ActionPath(*results_, ListView1->Selected()))
        CopyFoundFilePath(*path);
}

// Copies the paths of all selected rows, in the order SelectedRows gives them. Rows without a path
// are skipped: three selected with one lacking a path put two on the clipboard.
void TForm3::ListView1CopyKey() {
    std::vector<std::string> paths;
    for (const int row : ListView1->SelectedRows())
        if (std::optional<std::string> path = ActionPath(*results_, row))
            paths.push_back(std::move(*path));
    // With nothing selected the clipboard keeps what it has.
    if (!paths.empty()) CopyFoundFilePaths(paths);
}
