// What the user does to a found file: open it with its default program,
// delete it after a question, and the row's menu: show it in its folder,
// copy its path, and drag it out. Open goes through the real desktop
// lookup, on a private desktop whose one program logs what it was started
// with; the file manager is a service of the test's own on a private
// session bus.
// GLib's headers come first: they use names Qt's keywords would take over.
#include <glib.h>

#include "support/TestSupport.h"
#include "support/WindowSupport.h"
#include "support/FuseMount.h"

#include "platform/system/BackgroundCall.h"
#include "platform/system/EntryListing.h"
#include "platform/system/FolderReach.h"
#include "platform/text/Utf8.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/TListView.h"
#include "platform/widgets/ToolkitTranslations.h"
#include "results/ResultModel.h"
#include "window/Unit3.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <numeric>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace {

using testsupport::BoxAnswerer;
using testsupport::BoxSeen;
using testsupport::EntryNames;
using testsupport::kSearchTimeoutMs;
using testsupport::Names;
using testsupport::Prepare;
using testsupport::Rows;
using testsupport::Search;
using testsupport::TempTree;
using Button = QMessageBox::StandardButton;

const QString kDeleteQuestion = QStringLiteral("Seguro que desea borrar el archivo");
const QString kOpenError = QStringLiteral("No se pudo ejecutar la aplicación");

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The desktop the open tests see, set up once per process before the first
// lookup: one program, the default for plain text and for folders, that
// writes the arguments it was started with to a log, and no other program
// at all.
class PrivateDesktop {
public:
    PrivateDesktop() {
        const std::string opener =
            root_.FileWith("bin/opener",
                           "#!/bin/sh\n"
                           "printf '%s\\0' \"$@\" > \"" +
                               root_ / "log.part" +
                               "\"\n"
                               "mv \"" +
                               root_ / "log.part" + "\" \"" + LogPath() + "\"\n",
                           0755);
        root_.FileWith("data/applications/buscador-test-opener.desktop",
                       "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Registro\n"
                       "Exec=" +
                           opener +
                           " %f\n"
                           "MimeType=text/plain;inode/directory;\n"
                           "NoDisplay=true\n");
        root_.FileWith("data/applications/mimeinfo.cache",
                       "[MIME Cache]\ntext/plain=buscador-test-opener.desktop;\n"
                       "inode/directory=buscador-test-opener.desktop;\n");
        root_.FileWith("config/mimeapps.list",
                       "[Default Applications]\ntext/plain=buscador-test-opener.desktop\n"
                       "inode/directory=buscador-test-opener.desktop\n");
        // The system's type database, but none of the system's programs.
        root_.Symlink("/usr/share/mime", "system/mime");
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
    }
    std::string LogPath() const { return root_ / "log"; }
    // XDG_DATA_HOME: the trash is "Trash" in it.
    std::string DataHome() const { return root_ / "data"; }

    // The arguments of the program's last start, once it has written them.
    std::optional<std::vector<std::string>> TakeLog() const {
        if (!QTest::qWaitFor([&] { return Exists(LogPath()); }, kSearchTimeoutMs))
            return std::nullopt;
        std::ifstream in(LogPath(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        ::unlink(LogPath().c_str());
        std::vector<std::string> args;
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

private:
    TempTree root_;
};

const PrivateDesktop& Desktop() {
    static const PrivateDesktop desktop;
    return desktop;
}

// A session bus of the test's own, started once per process before the
// program first looks for one: nothing on it can be started on demand, so
// only the services a test puts there answer.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const std::string config = root_.FileWith(
            "session.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        const QList<QByteArray> lines = StartDaemon(config).trimmed().split('\n');
        if (lines.size() != 2) return;
        address_ = QString::fromUtf8(lines[0].trimmed());
        pid_ = lines[1].trimmed().toInt();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", lines[0].trimmed().constData(), 1);
    }
    ~PrivateSessionBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the bus could not be started.
    const QString& Address() const { return address_; }

private:
    // Runs dbus-daemon, which forks the bus and exits, and returns what it
    // printed (the address and the bus's pid), empty on failure. Spawned,
    // not started through QProcess: ThreadSanitizer ends a child forked from
    // this multi-threaded process as soon as anything in it starts a thread.
    static QByteArray StartDaemon(const std::string& config) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        platform::UniqueFd readEnd(ends[0]);
        platform::UniqueFd writeEnd(ends[1]);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
        std::string configArg = "--config-file=" + config;
        std::string fork = "--fork", address = "--print-address=1", pid = "--print-pid=1";
        std::string program = "dbus-daemon";
        char* argv[] = {program.data(), configArg.data(), fork.data(),
                        address.data(), pid.data(),       nullptr};
        pid_t child = 0;
        const int spawned =
            ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        writeEnd.reset();
        if (spawned != 0) return {};
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {};
        // The bus itself keeps the pipe open: take what is there, do not wait
        // for its end.
        ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
        QByteArray printed;
        char buffer[512];
        ssize_t got = 0;
        while ((got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0)
            printed.append(buffer, got);
        return printed;
    }

    TempTree root_;
    QString address_;
    pid_t pid_ = 0;
};

const PrivateSessionBus& SessionBus() {
    static const PrivateSessionBus bus;
    return bus;
}

// A file manager on the private bus, on a connection of its own: it records
// every ShowItems call and answers it as told.
class FakeFileManager : public QDBusVirtualObject {
public:
    enum class Reply { Done, Error, Later };
    struct Call {
        QStringList uris;
        QString startupId;
    };

    explicit FakeFileManager(Reply reply) : reply_(reply) {}
    ~FakeFileManager() override {
        if (!registered_) return;
        bus_.unregisterObject(kPath);
        bus_.unregisterService(kService);
        QDBusConnection::disconnectFromBus(kConnection);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    // Puts the service on the bus; false when it could not be.
    bool Register() {
        bus_ = QDBusConnection::connectToBus(SessionBus().Address(), kConnection);
        registered_ = bus_.isConnected() &&
                      bus_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode) &&
                      bus_.registerService(kService);
        return registered_;
    }
    std::vector<Call> Calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    // Answers the calls held back so far.
    void AnswerHeld() {
        const std::lock_guard lock(mutex_);
        for (const QDBusMessage& m : held_)
            bus_.send(m.createReply());
        held_.clear();
    }

    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kService || message.member() != QLatin1String("ShowItems"))
            return false;
        const QList<QVariant> args = message.arguments();
        const std::lock_guard lock(mutex_);
        calls_.push_back({args.value(0).toStringList(), args.value(1).toString()});
        switch (reply_) {
        case Reply::Done:
            connection.send(message.createReply());
            break;
        case Reply::Error:
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no window")));
            break;
        case Reply::Later:
            message.setDelayedReply(true);
            held_.push_back(message);
            break;
        }
        return true;
    }

private:
    static inline const QString kService = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString kConnection = QStringLiteral("fake-file-manager");

    Reply reply_;
    QDBusConnection bus_{QString()};
    bool registered_ = false;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<QDBusMessage> held_;
};

// The path GLib makes of a file URI: the bytes a file manager would open.
std::optional<std::string> PathOfUri(const QByteArray& uri) {
    gchar* path = g_filename_from_uri(uri.constData(), nullptr, nullptr);
    if (!path) return std::nullopt;
    std::string out(path);
    g_free(path);
    return out;
}

class FileActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Searches the tree (every file) and leaves the row of `name` selected,
    // with the focus in the list. Returns the row, or -1.
    int SearchAndSelect(const std::string& name) {
        Prepare(form, tree.Path(), "*");
        if (!Search(form)) return -1;
        return Select(name);
    }
    int Select(const std::string& name) {
        const ResultModel& m = *form.Results();
        for (int r = 0; r < m.rowCount(); ++r) {
            if (m.Row(r).NameBytes() != name) continue;
            form.ListView1->Selection()->setCurrentIndex(
                m.index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            form.ListView1->ActiveView()->setFocus();
            return r;
        }
        return -1;
    }
    bool HasRow(const std::string& name) const {
        const ResultModel& m = *form.Results();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.Row(r).NameBytes() == name) return true;
        return false;
    }
    // The file actions run off the window's thread: waits until each has
    // answered (and its box, if any, was answered too).
    void Settle() {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form.FileActionsPending() == 0; }, kSearchTimeoutMs))
            << "a file action did not answer";
        QTest::qWait(20); // a box put up by the last answer has been seen
    }
    void PressDelete(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form.ListView1->ActiveView(), Qt::Key_Delete, modifiers);
        Settle();
    }
    void DoubleClickRow(int row) {
        QAbstractItemView* view = form.ListView1->ActiveView();
        const QPoint at = view->visualRect(form.Results()->index(row, 0)).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(50); // the list raises its double-click once it has handled it
        Settle();
    }
    // Starts a search of the tree for `mask` that is held before it lists
    // the start folder's own files, and returns once the `rows` rows found
    // before that are in the list. atRoot.Release() lets it go on. The walk
    // has no helpers here: with them it may list the start folder before the
    // rows found earlier have reached the window.
    ::testing::AssertionResult StartHeldAtRoot(const QString& mask, int rows) {
        form.SetReadAheadHelpers(0);
        const std::string root = tree.Path() + "/";
        platform::SetListingHook([this, root](const std::string& folder, int attrMask) {
            if (folder == root && attrMask == platform::kListFiles) atRoot.Wait();
        });
        Prepare(form, tree.Path(), mask);
        form.Button1->click();
        if (!atRoot.WaitReached()) return ::testing::AssertionFailure() << "the walk was not held";
        if (!QTest::qWaitFor([&] { return form.Results()->rowCount() == rows; }, kSearchTimeoutMs))
            return ::testing::AssertionFailure() << "the first rows did not come";
        return ::testing::AssertionSuccess();
    }
    // The question names the file in full, with marks for what draws as
    // nothing; with no name given, any.
    void ExpectDeleteQuestion(const BoxSeen& box, const std::string& path = {}) {
        EXPECT_EQ(box.caption, "Borrar");
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << box.text.toStdString();
        EXPECT_EQ(lines[0], kDeleteQuestion);
        if (!path.empty()) {
            EXPECT_EQ(lines[1], platform::ShownText(path));
        }
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons.size(), 2);
        EXPECT_EQ(box.modality, Qt::ApplicationModal);
        EXPECT_EQ(box.owner, &form);
    }
    void ExpectWarning(const BoxSeen& box, const QString& caption, const QString& text) {
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.buttons.size(), 1);
        EXPECT_EQ(box.modality, Qt::ApplicationModal);
        EXPECT_EQ(box.owner, &form);
    }

    // A right-click at `at` in the list's view, as the desktop delivers it:
    // the press, then the menu request. Returns the row menu if it is up.
    QMenu* RightClick(QPoint at) {
        QAbstractItemView* view = form.ListView1->ActiveView();
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &request);
        return MenuUp();
    }
    QMenu* RightClickRow(int row) {
        return RightClick(
            form.ListView1->ActiveView()->visualRect(form.Results()->index(row, 0)).center());
    }
    QMenu* MenuUp() const {
        QMenu* menu = form.RowMenu();
        return menu && menu->isVisible() && QApplication::activePopupWidget() == menu ? menu
                                                                                      : nullptr;
    }
    // Clicks the item of the open row menu that reads `text` (its mnemonic's
    // marker left out).
    // Unless told not to, waits until the action has answered.
    ::testing::AssertionResult Pick(const QString& text, bool settle = true) {
        QMenu* menu = MenuUp();
        if (!menu) return ::testing::AssertionFailure() << "no menu is up";
        for (QAction* action : menu->actions()) {
            if (QString(action->text()).remove(QLatin1Char('&')) != text) continue;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            if (menu->isVisible()) return ::testing::AssertionFailure() << "the menu stayed up";
            if (settle &&
                !QTest::qWaitFor([&] { return form.FileActionsPending() == 0; }, kSearchTimeoutMs))
                return ::testing::AssertionFailure() << "the action did not answer";
            QTest::qWait(20);
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no item " << text.toStdString();
    }
    // Ctrl+S on `widget`, the window active again as the desktop makes it
    // once a dialog has gone.
    void PressSave(QWidget* widget) {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
    }
    void CloseMenu() {
        if (QMenu* menu = MenuUp()) QTest::keyClick(menu, Qt::Key_Escape);
    }
    // The row whose file is `name`, picked with a right-click and `item`.
    ::testing::AssertionResult PickOnRow(const std::string& name, const QString& item,
                                         bool settle = true) {
        const int row = Select(name);
        if (row < 0) return ::testing::AssertionFailure() << "no row " << name;
        if (!RightClickRow(row)) return ::testing::AssertionFailure() << "no menu on " << name;
        return Pick(item, settle);
    }

    void TearDown() override {
        CloseMenu();
        atRoot.Release();
        platform::SetListingHook({});
    }

    TForm3 form;
    TempTree tree;
    testsupport::Gate atRoot; // after the window: it must open before the window waits
};

TEST_F(FileActionsTest, DeleteAsksFirstAndDeletesOnlyOnYes) {
    struct Case {
        const char* name;
        Button answer;
        Qt::KeyboardModifiers modifiers;
        bool deleted;
    };
    const Case cases[] = {
        {"no.txt", QMessageBox::No, Qt::NoModifier, false},
        {"yes.txt", QMessageBox::Yes, Qt::NoModifier, true},
        {"shift.txt", QMessageBox::Yes, Qt::ShiftModifier, true},
        {"ctrl-alt.txt", QMessageBox::Yes, Qt::ControlModifier | Qt::AltModifier, true},
    };
    for (const Case& c : cases)
        tree.File(c.name, 10);
    ASSERT_GE(SearchAndSelect("no.txt"), 0);
    const QString countText = form.Label1->text();
    const std::int32_t found = FoundCount.load();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(Select(c.name), 0);
        BoxAnswerer answers({c.answer});
        PressDelete(c.modifiers);
        ASSERT_EQ(answers.Seen().size(), 1u);
        ExpectDeleteQuestion(answers.Seen()[0]);
        EXPECT_EQ(Exists(tree / c.name), !c.deleted);
        EXPECT_EQ(HasRow(c.name), !c.deleted);
    }
    EXPECT_EQ(form.Results()->rowCount(), 1);
    EXPECT_EQ(form.Label1->text(), countText) << "the count is the search's, not the list's";
    EXPECT_EQ(FoundCount.load(), found);
}

TEST_F(FileActionsTest, AFileThatCannotBeDeletedKeepsItsRowAndTheBoxSaysWhy) {
    tree.File("locked/kept.txt", 10);
    tree.File("turned/folder", 10);
    tree.Chmod("turned", 0777); // writable to all: only the folder itself stands in the way
    ASSERT_GE(SearchAndSelect("kept.txt"), 0);
    tree.Chmod("locked", 0555);
    // A folder now has the file's name: delete removes files, never folders.
    ::unlink((tree / "turned/folder").c_str());
    tree.Mkdir("turned/folder");

    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    for (const Case& c : {Case{"kept.txt", tree / "locked/kept.txt", EACCES},
                          Case{"folder", tree / "turned/folder", EISDIR}}) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(Select(c.name), 0);
        BoxAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        {
            testsupport::ScopedUnprivilegedFiles asNobody; // root may write anywhere
            PressDelete();
        }
        ASSERT_EQ(answers.Seen().size(), 2u);
        ExpectDeleteQuestion(answers.Seen()[0]);
        ExpectWarning(answers.Seen()[1], "Borrar",
                      QStringLiteral("No se pudo borrar el archivo\n") +
                          QString::fromLocal8Bit(std::strerror(c.error)));
        EXPECT_TRUE(Exists(c.path));
        EXPECT_TRUE(HasRow(c.name));
    }
    tree.Chmod("locked", 0755);
}

TEST_F(FileActionsTest, DeletingAFileAlreadyGoneDropsItsRowWithoutComplaint) {
    tree.File("gone.txt", 10);
    tree.File("stays.txt", 10);
    ASSERT_GE(SearchAndSelect("gone.txt"), 0);
    ASSERT_EQ(::unlink((tree / "gone.txt").c_str()), 0);
    BoxAnswerer answers({QMessageBox::Yes});
    PressDelete();
    ASSERT_EQ(answers.Seen().size(), 1u) << "only the question";
    EXPECT_FALSE(HasRow("gone.txt"));
    EXPECT_TRUE(HasRow("stays.txt"));
}

TEST_F(FileActionsTest, DeletingDuringASearchLeavesTheRowsStillToCome) {
    for (const char* f : {"A/x1", "A/x2", "A/x3", "r1", "r2"})
        tree.File(f, 10);
    // The walk is held before it lists the start folder's own files; A's rows
    // are in the list by then.
    QSignalSpy finished(&form, &TForm3::RunFinished);
    ASSERT_TRUE(StartHeldAtRoot("*", 3));

    // The rest of the walk arrives while the question is up.
    ASSERT_GE(Select("x2"), 0);
    {
        BoxAnswerer yes({QMessageBox::Yes}, [&] {
            atRoot.Release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
        });
        PressDelete();
        EXPECT_EQ(yes.Seen().size(), 1u);
    }
    EXPECT_FALSE(Exists(tree / "A/x2"));
    auto names = Names(Rows(form));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"x1", "x3", "r1", "r2"}));
    EXPECT_EQ(form.Label1->text(), "5") << "the count is the search's";

    // A new run clears the list while the question is up: the question's row
    // is gone, and no row of the new run is taken in its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Idle(); }, kSearchTimeoutMs));
    platform::SetListingHook({});
    testsupport::HeldWorkerStart beforeStart;
    ASSERT_GE(Select("x1"), 0);
    form.Edit1->setText("r*");
    finished.clear();
    form.Button1->click();
    ASSERT_TRUE(beforeStart.WaitReached());
    {
        BoxAnswerer yes({QMessageBox::Yes}, [&] {
            beforeStart.Release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
        });
        ASSERT_GE(Select("x1"), 0);
        PressDelete();
        EXPECT_EQ(yes.Seen().size(), 1u);
    }
    EXPECT_FALSE(Exists(tree / "A/x1"));
    names = Names(Rows(form));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"r1", "r2"}));
}

TEST_F(FileActionsTest, DeleteTakesExactlyTheRowsFileWhateverItsName) {
    const std::vector<std::string> names = {"linea\nnueva",
                                            "tab\tulador",
                                            "barra\\invertida",
                                            "'simples'",
                                            "\"dobles\"",
                                            "a;b",
                                            "$(touch PWNED)",
                                            "-rf",
                                            "-",
                                            "sin\xff\xfeUTF-8",
                                            "<b>x<",
                                            "<img src=q.png>",
                                            std::string(255, 'l'),
                                            "espacio final ",
                                            " espacio inicial"};
    for (const std::string& name : names)
        tree.File("h/" + name, 3);
    testsupport::ScopedWorkingFolder keep;
    ASSERT_EQ(::chdir((tree / "h").c_str()), 0);
    Prepare(form, tree / "h", "*");
    ASSERT_TRUE(Search(form));
    // Each listed once, as its own bytes, with its size.
    std::vector<testsupport::Row> expected;
    expected.reserve(names.size());
    for (const std::string& name : names)
        expected.push_back({name, tree / "h/", "3 Bytes"});
    auto rows = Rows(form);
    const auto byName = [](const auto& x, const auto& y) { return x.name < y.name; };
    std::sort(rows.begin(), rows.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(form.Label1->text(), QString::number(names.size()));

    std::vector<std::string> left = names;
    std::sort(left.begin(), left.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        ASSERT_GE(Select(name), 0);
        BoxAnswerer yes({QMessageBox::Yes});
        PressDelete();
        ASSERT_EQ(yes.Seen().size(), 1u);
        left.erase(std::find(left.begin(), left.end(), name));
        EXPECT_EQ(EntryNames(tree / "h"), left);
        EXPECT_FALSE(HasRow(name));
    }
    EXPECT_EQ(EntryNames(tree.Path()), std::vector<std::string>{"h"}) << "something else ran";
}

TEST_F(FileActionsTest, ACaptionEditedWhileRowsArriveStaysOnItsRow) {
    for (const char* f : {"A/x1", "A/x2", "A/x3", "r1", "r2"})
        tree.File(f, 10);
    tree.File("A/nuevo.txt", 10);
    QSignalSpy finished(&form, &TForm3::RunFinished);
    ASSERT_TRUE(StartHeldAtRoot("x*", 3));

    // x2's caption is being edited when the rest of the walk arrives.
    ASSERT_GE(Select("x2"), 0);
    QAbstractItemView* view = form.ListView1->ActiveView();
    QTest::keyClick(view, Qt::Key_F2);
    QPointer<QLineEdit> editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "nuevo.txt");
    atRoot.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    ASSERT_TRUE(editor) << "the caption editor was closed";
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor commits and closes on a queued call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, kSearchTimeoutMs));

    const ResultModel& m = *form.Results();
    for (int r = 0; r < m.rowCount(); ++r) {
        const std::string name(m.Row(r).NameBytes());
        EXPECT_EQ(m.Caption(r).toStdString(), name == "x2" ? "nuevo.txt" : name);
    }
    // And the row's actions take the caption as the user left it.
    ASSERT_GE(Select("x2"), 0);
    BoxAnswerer yes({QMessageBox::Yes});
    PressDelete();
    EXPECT_FALSE(Exists(tree / "A/nuevo.txt"));
    EXPECT_TRUE(Exists(tree / "A/x2"));
    EXPECT_EQ(form.Label1->text(), "3");
}

TEST_F(FileActionsTest, OtherKeysNoSelectionAndTheCaptionEditorDeleteNothing) {
    tree.File("a.txt", 10);
    tree.File("b.txt", 10);
    const int row = SearchAndSelect("a.txt");
    ASSERT_GE(row, 0);
    BoxAnswerer answers({QMessageBox::Yes});
    QAbstractItemView* view = form.ListView1->ActiveView();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Insert, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(view, key);

    // Delete typed into the caption editor edits the caption.
    ASSERT_GE(Select("a.txt"), 0);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Escape);

    view->selectionModel()->clearSelection();
    PressDelete();
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_TRUE(Exists(tree / "a.txt"));
    EXPECT_TRUE(Exists(tree / "b.txt"));
    EXPECT_EQ(form.Results()->rowCount(), 2);
}

TEST_F(FileActionsTest, OpenStartsTheDefaultProgramWithTheFileAsItsOnlyArgument) {
    const PrivateDesktop& desktop = Desktop();
    testsupport::ScopedWorkingFolder keep;
    ASSERT_EQ(::chdir(tree.Path().c_str()), 0);
    const std::string hostile = "-x; touch PWNED $(id).txt";
    const std::vector<std::string> names = {"nota.txt",
                                            hostile,
                                            "comillas 'simples' y \"dobles\" `ls`.txt",
                                            "caf\xe9 sin UTF-8.txt",
                                            "nueva\nl\xednea.txt",
                                            "tab\tu\\barra.txt",
                                            "<img src=x.png>.txt",
                                            std::string(251, 'n') + ".txt"}; // 255 bytes
    for (const auto& n : names)
        tree.FileWith("docs/" + n, "texto\n");
    ASSERT_GE(SearchAndSelect("nota.txt"), 0);

    {
        BoxAnswerer answers({QMessageBox::Ok});
        for (const auto& n : names) {
            SCOPED_TRACE(n);
            const int row = Select(n);
            ASSERT_GE(row, 0);
            DoubleClickRow(row);
            const auto args = desktop.TakeLog();
            ASSERT_TRUE(args);
            EXPECT_EQ(*args, std::vector<std::string>{tree / "docs/" + n});
        }
        EXPECT_TRUE(answers.Seen().empty());
        // An edited caption names the file that is opened.
        tree.FileWith("docs/otra.txt", "otra\n");
        const int row = Select("nota.txt");
        ASSERT_TRUE(
            form.Results()->setData(form.Results()->index(row, 0), "otra.txt", Qt::EditRole));
        DoubleClickRow(row);
        const auto args = desktop.TakeLog();
        ASSERT_TRUE(args);
        EXPECT_EQ(*args, std::vector<std::string>{tree / "docs/otra.txt"});
    }

    // The hostile name is deleted as itself, and nothing it spells out ran.
    ASSERT_GE(Select(hostile), 0);
    BoxAnswerer yes({QMessageBox::Yes});
    PressDelete();
    EXPECT_EQ(yes.Seen().size(), 1u);
    EXPECT_FALSE(Exists(tree / "docs/" + hostile));
    std::vector<std::string> left = names;
    left.erase(std::find(left.begin(), left.end(), hostile));
    left.emplace_back("otra.txt");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(EntryNames(tree / "docs"), left);
    EXPECT_EQ(EntryNames(tree.Path()), std::vector<std::string>{"docs"});
}

TEST_F(FileActionsTest, EnterOpensTheSelectedRowAndCommitsAnOpenCaptionEdit) {
    const PrivateDesktop& desktop = Desktop();
    tree.FileWith("docs/nota.txt", "nota\n");
    tree.FileWith("docs/otra.txt", "otra\n");
    ASSERT_GE(SearchAndSelect("nota.txt"), 0);
    QSignalSpy keys(form.ListView1, &platform::TListView::KeyDown);
    BoxAnswerer answers({QMessageBox::Ok});

    struct Case {
        QRadioButton* view;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{form.RadioButton1, Qt::Key_Return, Qt::NoModifier},
                          Case{form.RadioButton1, Qt::Key_Enter, Qt::KeypadModifier},
                          Case{form.RadioButton3, Qt::Key_Return, Qt::NoModifier}}) {
        SCOPED_TRACE(c.view->text().toStdString());
        QTest::mouseClick(c.view, Qt::LeftButton);
        ASSERT_GE(Select("nota.txt"), 0);
        QTest::keyClick(form.ListView1->ActiveView(), c.key, c.modifiers);
        const auto args = desktop.TakeLog();
        ASSERT_TRUE(args);
        EXPECT_EQ(*args, std::vector<std::string>{tree / "docs/nota.txt"});
    }
    EXPECT_EQ(keys.count(), 3) << "the list still sees Enter";
    QTest::mouseClick(form.RadioButton1, Qt::LeftButton);

    // Enter in the caption editor ends the edit and opens nothing; the next
    // Enter opens the file the caption now names.
    QAbstractItemView* view = form.ListView1->ActiveView();
    const int row = Select("nota.txt");
    ASSERT_GE(row, 0);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "otra.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return form.Results()->data(form.Results()->index(row, 0), Qt::DisplayRole) == "otra.txt";
    }));
    QTest::qWait(200);
    EXPECT_FALSE(Exists(desktop.LogPath()));
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Return);
    const auto args = desktop.TakeLog();
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{tree / "docs/otra.txt"});

    // Without a selected row, or with a modifier held, Enter opens nothing.
    QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
    view->selectionModel()->clearSelection();
    QTest::keyClick(view, Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_FALSE(Exists(desktop.LogPath()));
    EXPECT_TRUE(answers.Seen().empty());
}

TEST_F(FileActionsTest, OpenShowsTheErrorBoxWhenNoProgramCanOpenTheFile) {
    const PrivateDesktop& desktop = Desktop();
    tree.FileWith("informe.pdf", "%PDF-1.4\n");
    tree.FileWith("borrado.txt", "texto\n");
    tree.FileWith("tubo.txt", "texto\n");
    ASSERT_GE(SearchAndSelect("informe.pdf"), 0);
    ASSERT_EQ(::unlink((tree / "borrado.txt").c_str()), 0);
    // A FIFO now where the listed text file was: its type is read without
    // opening it, and no program takes it.
    ASSERT_EQ(::unlink((tree / "tubo.txt").c_str()), 0);
    tree.Fifo("tubo.txt");
    testsupport::BlockedFifoWriter writer(tree / "tubo.txt");

    // The box's second line says why, as the system says it: the type no
    // program takes, or GIO's own message (which names the file).
    struct Case {
        const char* name;
        const char* why;
    };
    for (const Case& c : {Case{"informe.pdf", "application/pdf"},
                          Case{"borrado.txt", "borrado.txt"}, Case{"tubo.txt", "inode/fifo"}}) {
        SCOPED_TRACE(c.name);
        BoxAnswerer answers({QMessageBox::Ok});
        DoubleClickRow(Select(c.name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Seen().empty(); }, kSearchTimeoutMs));
        QTest::qWait(50);
        ASSERT_EQ(answers.Seen().size(), 1u);
        const BoxSeen& box = answers.Seen()[0];
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << box.text.toStdString();
        ExpectWarning(box, "Error", kOpenError + "\n" + lines[1]);
        EXPECT_TRUE(lines[1].contains(QLatin1String(c.why))) << lines[1].toStdString();
    }
    EXPECT_TRUE(writer.Blocked()) << "the FIFO was opened";

    // A double-click beside the rows lets go of the selection and opens nothing.
    BoxAnswerer answers({QMessageBox::Ok});
    ASSERT_GE(Select("informe.pdf"), 0);
    QWidget* viewport = form.ListView1->ActiveView()->viewport();
    const QPoint empty(5, viewport->height() - 5);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, empty);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, empty);
    QTest::qWait(100);
    EXPECT_EQ(form.ListView1->Selected(), -1);
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_FALSE(Exists(desktop.LogPath()));
}

TEST_F(FileActionsTest, AFileDeeperThanAnyPathIsDeletedAndTheOpenBoxSaysWhyItCannotBe) {
    // 25 folders of 200-byte names, each with a file: the deepest paths
    // pass PATH_MAX.
    constexpr int kDepth = 25;
    const std::string deepest = tree.Chain("C", kDepth, std::string(200, 'd'), "deep.txt");
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    ASSERT_EQ(SearchAndSelect("deep.txt"), 0) << "the deepest file comes first";
    ASSERT_EQ(form.Results()->FolderBytes(0), deepest + "/");

    {
        BoxAnswerer yes({QMessageBox::Yes});
        PressDelete();
        ASSERT_EQ(yes.Seen().size(), 1u) << "only the question";
    }
    EXPECT_FALSE(testsupport::ExistsAt(deepest + "/deep.txt"));
    EXPECT_TRUE(testsupport::ExistsAt(deepest.substr(0, deepest.rfind('/') + 1) + "deep.txt"));
    EXPECT_EQ(form.Results()->rowCount(), kDepth);

    // No program can be handed such a path: the box says why.
    form.ListView1->Selection()->setCurrentIndex(form.Results()->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    BoxAnswerer ok({QMessageBox::Ok});
    DoubleClickRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ok.Seen().empty(); }, kSearchTimeoutMs));
    ASSERT_EQ(ok.Seen().size(), 1u);
    ExpectWarning(ok.Seen()[0], "Error",
                  kOpenError + "\n" + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
}

const QString kShowFolder = QStringLiteral("Abrir la carpeta contenedora");
const QString kCopyPath = QStringLiteral("Copiar ruta");
const QString kShowFolderError = QStringLiteral("No se pudo abrir la carpeta contenedora");
const QString kFolderChangedOpen =
    QStringLiteral("La carpeta de este archivo cambió desde la búsqueda; no se abrió nada.");

TEST_F(FileActionsTest, TheRowMenuOpensOnARowFromTheMouseAndTheKeyboardAndNowhereElse) {
    for (const char* f : {"a.txt", "b.txt", "c.txt"})
        tree.File(f, 10);
    ASSERT_GE(SearchAndSelect("a.txt"), 0);
    QAbstractItemView* view = form.ListView1->ActiveView();
    const ResultModel& m = *form.Results();

    // A right-click selects the row under the pointer and opens the menu there.
    const int b = Select("b.txt");
    const int c = Select("c.txt");
    QMenu* menu = RightClickRow(b);
    ASSERT_TRUE(menu);
    QStringList items;
    for (const QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Each with its mnemonic, for the keyboard.
    EXPECT_EQ(items, (QStringList{"&Abrir", "Abrir la &carpeta contenedora", "&Copiar ruta", "-",
                                  "&Borrar…", "Mover a la &papelera", "-", "&Guardar lista…"}));
    EXPECT_EQ(form.ListView1->Selected(), b);
    const QRect bRow = view->visualRect(m.index(b, 0));
    EXPECT_EQ(menu->pos(), view->viewport()->mapToGlobal(bRow.center()));
    CloseMenu();
    ASSERT_FALSE(MenuUp());

    // Beside the rows: not the row menu but the list's, with "Guardar
    // lista…" alone, and no row stays selected.
    EXPECT_FALSE(RightClick(QPoint(5, view->viewport()->height() - 5)));
    EXPECT_EQ(form.ListView1->Selected(), -1);
    QMenu* listMenu = form.ListMenu();
    ASSERT_TRUE(listMenu);
    EXPECT_TRUE(listMenu->isVisible());
    ASSERT_EQ(listMenu->actions().size(), 1);
    EXPECT_EQ(listMenu->actions()[0]->text(), "&Guardar lista…");
    QTest::keyClick(listMenu, Qt::Key_Escape);
    EXPECT_FALSE(listMenu->isVisible());

    // The Menu key and Shift+F10 open it for the selected row, at the row, in
    // every view; without a selection, for the current row.
    for (QRadioButton* style : {form.RadioButton1, form.RadioButton2, form.RadioButton3}) {
        SCOPED_TRACE(style->text().toStdString());
        QTest::mouseClick(style, Qt::LeftButton);
        view = form.ListView1->ActiveView();
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        for (const Key k :
             {Key{Qt::Key_Menu, Qt::NoModifier}, Key{Qt::Key_F10, Qt::ShiftModifier}}) {
            ASSERT_EQ(Select("c.txt"), c);
            QTest::keyClick(view, k.key, k.modifiers);
            menu = MenuUp();
            ASSERT_TRUE(menu);
            EXPECT_EQ(form.ListView1->Selected(), c);
            const QRect cRow = view->visualRect(m.index(c, 0));
            EXPECT_TRUE(QRect(view->viewport()->mapToGlobal(cRow.topLeft()), cRow.size())
                            .contains(menu->pos()))
                << "the menu is placed at its row";
            CloseMenu();
        }
        ASSERT_EQ(Select("b.txt"), b);
        view->selectionModel()->clearSelection();
        QTest::keyClick(view, Qt::Key_Menu);
        EXPECT_TRUE(MenuUp()) << "the current row's menu";
        EXPECT_EQ(form.ListView1->Selected(), b);
        CloseMenu();
    }
    // F10 alone and the Menu key with a modifier are not the menu's.
    QTest::keyClick(view, Qt::Key_F10);
    QTest::keyClick(view, Qt::Key_Menu, Qt::ControlModifier);
    EXPECT_FALSE(MenuUp());

    // An empty list has no menu.
    form.Results()->Clear();
    QTest::keyClick(view, Qt::Key_Menu);
    EXPECT_FALSE(MenuUp());
}

TEST_F(FileActionsTest, OpenAndDeleteFromTheMenuAreTheDoubleClickAndTheDeleteKey) {
    const PrivateDesktop& desktop = Desktop();
    tree.FileWith("docs/nota.txt", "nota\n");
    tree.FileWith("docs/otra.txt", "otra\n");
    tree.FileWith("docs/informe.pdf", "%PDF-1.4\n");
    ASSERT_GE(SearchAndSelect("nota.txt"), 0);

    {
        BoxAnswerer answers({QMessageBox::Ok});
        ASSERT_TRUE(PickOnRow("nota.txt", "Abrir"));
        const auto args = desktop.TakeLog();
        ASSERT_TRUE(args);
        EXPECT_EQ(*args, std::vector<std::string>{tree / "docs/nota.txt"});
        EXPECT_TRUE(answers.Seen().empty());

        // An edited caption names the file the menu opens.
        const int row = Select("nota.txt");
        ASSERT_TRUE(
            form.Results()->setData(form.Results()->index(row, 0), "otra.txt", Qt::EditRole));
        ASSERT_TRUE(RightClickRow(row));
        ASSERT_TRUE(Pick("Abrir"));
        const auto edited = desktop.TakeLog();
        ASSERT_TRUE(edited);
        EXPECT_EQ(*edited, std::vector<std::string>{tree / "docs/otra.txt"});

        // No program: the open box.
        ASSERT_TRUE(PickOnRow("informe.pdf", "Abrir"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Seen().empty(); }, kSearchTimeoutMs));
        ASSERT_EQ(answers.Seen().size(), 1u);
        ExpectWarning(answers.Seen()[0], "Error",
                      kOpenError + "\n" + answers.Seen()[0].text.section('\n', 1));
        EXPECT_TRUE(answers.Seen()[0].text.contains("application/pdf"));
    }

    // "Borrar…" asks the Delete key's question, and deletes only on Yes.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        BoxAnswerer answers({answer});
        ASSERT_TRUE(PickOnRow("informe.pdf", "Borrar…"));
        ASSERT_EQ(answers.Seen().size(), 1u);
        ExpectDeleteQuestion(answers.Seen()[0]);
        EXPECT_EQ(Exists(tree / "docs/informe.pdf"), answer == QMessageBox::No);
        EXPECT_EQ(HasRow("informe.pdf"), answer == QMessageBox::No);
    }
}

// "Borrar…" in a row's menu is the Delete key: for every way a delete can
// end, the same question, the same outcome and the same box when it fails.
TEST_F(FileActionsTest, TheMenusDeleteTakesTheDeleteKeysPath) {
    struct Case {
        const char* what; // also names its files
        std::vector<Button> answers;
        bool locked;        // its folder is read-only for the user
        bool folderChanged; // its folder is replaced after the search
        std::size_t boxes;
        bool deleted;
    };
    const Case cases[] = {
        {"declined", {QMessageBox::No}, false, false, 1, false},
        {"deleted", {QMessageBox::Yes}, false, false, 1, true},
        {"refused", {QMessageBox::Yes, QMessageBox::Ok}, true, false, 2, false},
        {"moved", {QMessageBox::Yes, QMessageBox::Ok}, false, true, 2, false},
    };
    const std::vector<std::string> ways = {"key", "menu"};
    // Each way of each case has a folder and a file of its own.
    const auto folderOf = [](const Case& c, const std::string& way) { return way + "-" + c.what; };
    const auto nameOf = [&](const Case& c, const std::string& way) {
        return folderOf(c, way) + ".txt";
    };
    for (const Case& c : cases)
        for (const std::string& way : ways)
            tree.File(folderOf(c, way) + "/" + nameOf(c, way), 10);
    Prepare(form, tree.Path(), "*");
    ASSERT_TRUE(Search(form));
    for (const Case& c : cases) {
        for (const std::string& way : ways) {
            const std::string folder = folderOf(c, way);
            if (c.locked) tree.Chmod(folder, 0555);
            if (c.folderChanged) {
                ASSERT_EQ(::rename((tree / folder).c_str(), (tree / folder + ".antes").c_str()), 0);
                tree.File(folder + "/" + nameOf(c, way), 10);
            }
        }
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<QString>> seen; // each way's boxes, its file's path left out
        for (const std::string& way : ways) {
            const std::string name = nameOf(c, way);
            const std::string path = tree / folderOf(c, way) + "/" + name;
            BoxAnswerer answers(c.answers);
            {
                std::optional<testsupport::ScopedUnprivilegedFiles> asNobody;
                if (c.locked) asNobody.emplace(); // root may write anywhere
                if (way == "key") {
                    ASSERT_GE(Select(name), 0);
                    PressDelete();
                } else {
                    ASSERT_TRUE(PickOnRow(name, "Borrar…"));
                }
            }
            ASSERT_EQ(answers.Seen().size(), c.boxes) << way;
            ExpectDeleteQuestion(answers.Seen()[0], path);
            std::vector<QString> boxes;
            for (const BoxSeen& box : answers.Seen()) {
                EXPECT_EQ(box.owner, &form);
                boxes.push_back(box.caption + "|" + QString::number(box.icon) + "|" +
                                box.buttons.join(',') + "|" +
                                QString(box.text).replace(platform::ShownText(path), "PATH"));
            }
            seen.push_back(std::move(boxes));
            EXPECT_EQ(Exists(path), !c.deleted) << way;
            EXPECT_EQ(HasRow(name), !c.deleted) << way;
        }
        EXPECT_EQ(seen[0], seen[1]) << "the Delete key and the menu answered apart";
    }
    for (const Case& c : cases)
        for (const std::string& way : ways)
            if (c.locked) tree.Chmod(folderOf(c, way), 0755);
}

TEST_F(FileActionsTest, CopyPathPutsTheShownPathAndTheExactUriOnTheClipboard) {
    struct Case {
        std::string name;
        const char* encoded; // the name as the URI spells it
    };
    const Case cases[] = {
        {"nota.txt", "nota.txt"},
        {"Informe año 2026 (copia) #1.txt", "Informe%20a%C3%B1o%202026%20%28copia%29%20%231.txt"},
        {"caf\xe9 100%.txt", "caf%E9%20100%25.txt"},
        {"nueva\nl\xednea?&=.txt", "nueva%0Al%EDnea%3F%26%3D.txt"},
    };
    for (const Case& c : cases)
        tree.FileWith("carpeta con espacios/" + c.name, "x\n");
    ASSERT_GE(SearchAndSelect(cases[0].name), 0);
    // The fixture's folder is plain ASCII; Qt spells it independently of us.
    const QByteArray folderUri =
        QUrl::fromLocalFile(QString::fromStdString(tree.Path())).toEncoded() +
        "/carpeta%20con%20espacios/";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(PickOnRow(c.name, kCopyPath));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        const std::string path = tree / ("carpeta con espacios/" + c.name);
        EXPECT_EQ(data->text(), QString::fromUtf8(path.data(), static_cast<int>(path.size())))
            << "the path as the row shows it";
        const QByteArray uri = folderUri + c.encoded;
        EXPECT_EQ(data->data("text/uri-list"), uri + "\r\n");
        EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + uri);
        EXPECT_EQ(PathOfUri(uri), path) << "the URI names the file's own bytes";
    }

    // An edited caption is the name copied.
    const int row = Select("nota.txt");
    ASSERT_TRUE(form.Results()->setData(form.Results()->index(row, 0), "año.txt", Qt::EditRole));
    ASSERT_TRUE(RightClickRow(row));
    ASSERT_TRUE(Pick(kCopyPath));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/uri-list"),
              folderUri + "a%C3%B1o.txt\r\n");
}

TEST_F(FileActionsTest, CtrlCCopiesTheSelectedRowsPathsAndCtrlASelectsEveryRow) {
    const std::string names[] = {"nota.txt", "Informe año.txt", "caf\xe9 100%.txt", "informe.pdf"};
    for (const std::string& name : names)
        tree.FileWith("docs/" + name, "x\n");
    ASSERT_GE(SearchAndSelect("nota.txt"), 0);
    const ResultModel& m = *form.Results();
    QAbstractItemView* view = form.ListView1->ActiveView();
    struct Copied {
        QString text;
        QByteArray uris;
        QByteArray gnome;
        bool operator==(const Copied&) const = default;
    };
    const auto clipboard = [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? Copied{data->text(), data->data("text/uri-list"),
                             data->data("x-special/gnome-copied-files")}
                    : Copied{};
    };

    // One row: exactly what "Copiar ruta" puts there, never Qt's caption.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(PickOnRow(name, kCopyPath));
        const Copied fromMenu = clipboard();
        ASSERT_FALSE(fromMenu.uris.isEmpty());
        QGuiApplication::clipboard()->clear();
        Select(name);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard(), fromMenu);
    }

    // Ctrl+A: every row, in the list's order, one line and one URI each.
    const int current = Select("caf\xe9 100%.txt");
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    std::vector<int> all(static_cast<std::size_t>(m.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(form.ListView1->SelectedRows(), all);
    EXPECT_EQ(view->currentIndex().row(), current) << "the focus stays on its row";
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const Copied copied = clipboard();
    // Each row's path as it shows, and a URI that GLib takes back to the
    // row's own bytes.
    QStringList lines;
    for (int row = 0; row < m.rowCount(); ++row) {
        const std::string path = m.FullPath(row);
        lines << QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    }
    EXPECT_EQ(copied.text, lines.join('\n'));
    ASSERT_TRUE(copied.uris.endsWith("\r\n"));
    const QList<QByteArray> uris = copied.uris.chopped(1).split('\n');
    ASSERT_EQ(uris.size(), m.rowCount());
    for (int row = 0; row < m.rowCount(); ++row) {
        ASSERT_TRUE(uris[row].endsWith('\r'));
        EXPECT_EQ(PathOfUri(uris[row].chopped(1)), m.FullPath(row)) << row;
    }
    QByteArray gnome = "copy";
    for (const QByteArray& uri : uris)
        gnome += "\n" + uri.chopped(1);
    EXPECT_EQ(copied.gnome, gnome);
    EXPECT_EQ(m.rowCount(), 4);

    // The actions on "the selected row" do nothing while several are
    // selected: no question, no box, nothing deleted or opened.
    {
        BoxAnswerer answers({QMessageBox::Yes});
        const int pdf = Select("informe.pdf"); // no program opens it: a box if opened
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(view->currentIndex().row(), pdf);
        QTest::keyClick(view, Qt::Key_Return);
        PressDelete();
        QTest::qWait(50); // a box would have been answered by now
        EXPECT_TRUE(answers.Seen().empty());
        for (const std::string& name : names)
            EXPECT_TRUE(Exists(tree / ("docs/" + name))) << name;
        EXPECT_EQ(m.rowCount(), 4);
    }

    // A move goes back to one row; so does the row menu.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(form.ListView1->Selected(), 0);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(RightClickRow(2));
    EXPECT_EQ(form.ListView1->Selected(), 2);
    CloseMenu();

    // Nothing selected: the clipboard keeps what it had.
    view->selectionModel()->clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "antes");
}

// Answers every file dialog the program puts up while it exists, as a
// person would: picks the file type from its list with the keyboard, types
// the path and presses Enter (or Escape, to cancel). Records what each
// dialog offered.
class SaveDialogAnswerer {
public:
    struct Seen {
        QString title;
        QStringList types;
        QString typeAtFirst;
    };
    SaveDialogAnswerer(std::string path, int type, bool cancel = false)
        : path_(std::move(path)), type_(type), cancel_(cancel) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(kPollMs);
    }
    const std::vector<Seen>& Dialogs() const { return seen_; }

private:
    static constexpr int kPollMs = 10;

    void Poll() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == answered_) return;
        answered_ = dialog;
        seen_.push_back(
            {dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter()});
        if (cancel_) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !name) return;
        for (int i = types->currentIndex(); i < type_; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        name->setFocus();
        name->setText(QString::fromStdString(path_));
        QTest::keyClick(name, Qt::Key_Return);
    }

    std::string path_;
    int type_;
    bool cancel_;
    QPointer<QFileDialog> answered_;
    std::vector<Seen> seen_;
    QTimer timer_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

const QString kSaveError = QStringLiteral("No se pudo guardar la lista");

TEST_F(FileActionsTest, SaveListWritesTheRowsShownInTheirOrderAsCsvOrAsPaths) {
    struct Case {
        std::string name;    // in the tree
        std::string csvName; // its CSV field
    };
    const Case cases[] = {
        {"nota.txt", "nota.txt"},
        {"coma, y \"comillas\".txt", "\"coma, y \"\"comillas\"\".txt\""},
        {"nueva\nl\xc3\xadnea.txt", "\"nueva\nl\xc3\xadnea.txt\""},
        {"caf\xe9.txt", "caf\xef\xbf\xbd.txt"}, // shown, and saved, as U+FFFD
        {"sub/otro.txt", "otro.txt"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        tree.File(cases[i].name, static_cast<off_t>(10 * i + 1));
    tree.Mkdir("guardadas");
    ASSERT_GE(SearchAndSelect("nota.txt"), 0);
    ResultModel& m = *form.Results();
    QAbstractItemView* view = form.ListView1->ActiveView();
    const auto csvLine = [&](int row) {
        const std::string name(m.Row(row).NameBytes());
        const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const Case& x) {
            return x.name.substr(x.name.rfind('/') + 1) == name;
        });
        return c->csvName + "," + std::string(m.FolderBytes(row)) + "," +
               m.SizeCell(row)->toStdString() + "\r\n";
    };
    const auto csvOfList = [&] {
        std::string csv = "Archivo.,Ruta,Tamaño.\r\n";
        for (int row = 0; row < m.rowCount(); ++row)
            csv += csvLine(row);
        return csv;
    };
    const auto pathsOfList = [&] {
        std::string paths;
        for (int row = 0; row < m.rowCount(); ++row)
            paths += m.FullPath(row) + "\n";
        return paths;
    };
    const std::string csvPath = tree / "guardadas/lista.csv";

    // Ctrl+S on the list, as CSV, in the list's order (sorted by name).
    form.ListView1ColumnClick(ResultModel::NameColumn);
    {
        SaveDialogAnswerer dialog(csvPath, 0);
        PressSave(view);
        ASSERT_EQ(dialog.Dialogs().size(), 1u);
        EXPECT_EQ(dialog.Dialogs()[0].title, "Guardar lista");
        EXPECT_EQ(dialog.Dialogs()[0].types.size(), 2);
        EXPECT_EQ(dialog.Dialogs()[0].typeAtFirst, dialog.Dialogs()[0].types[0]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(csvPath); }, kSearchTimeoutMs));
        EXPECT_EQ(ReadAll(csvPath), csvOfList());
    }

    // From the row menu, sorted by size, as paths: a name typed without an
    // extension gets the type's; a name that is not UTF-8 keeps its bytes.
    form.ListView1ColumnClick(ResultModel::SizeColumn);
    {
        SaveDialogAnswerer dialog(tree / "guardadas/rutas", 1);
        ASSERT_TRUE(RightClickRow(0));
        ASSERT_TRUE(Pick("Guardar lista…"));
        ASSERT_EQ(dialog.Dialogs().size(), 1u);
        const std::string saved = tree / "guardadas/rutas.txt";
        ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(saved); }, kSearchTimeoutMs));
        EXPECT_EQ(ReadAll(saved), pathsOfList());
        EXPECT_NE(ReadAll(saved).find("/caf\xe9.txt\n"), std::string::npos);
    }

    // Beside the rows, over the older CSV: the dialog asks first; the file
    // keeps its permissions, and a link to it stays a link.
    ASSERT_EQ(::chmod(csvPath.c_str(), 0640), 0);
    tree.Symlink("lista.csv", "guardadas/enlace.csv");
    form.ListView1ColumnClick(ResultModel::FolderColumn);
    {
        BoxAnswerer replace({QMessageBox::Yes});
        SaveDialogAnswerer dialog(tree / "guardadas/enlace.csv", 0);
        RightClick(QPoint(5, view->viewport()->height() - 5));
        ASSERT_TRUE(form.ListMenu()->isVisible());
        QTest::keyClick(form.ListMenu(), Qt::Key_G); // its mnemonic
        ASSERT_EQ(dialog.Dialogs().size(), 1u);
        EXPECT_EQ(replace.Seen().size(), 1u) << "the dialog asked before replacing";
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ReadAll(csvPath) == csvOfList(); }, kSearchTimeoutMs));
        struct stat st {};
        ASSERT_EQ(::stat(csvPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        ASSERT_EQ(::lstat((tree / "guardadas/enlace.csv").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }

    // Ctrl+S from elsewhere in the window; cancelled, nothing is written.
    {
        SaveDialogAnswerer dialog(tree / "guardadas/nada.csv", 0, /*cancel=*/true);
        PressSave(form.Edit1);
        EXPECT_EQ(dialog.Dialogs().size(), 1u);
    }
    EXPECT_EQ(EntryNames(tree / "guardadas"),
              (std::vector<std::string>{"enlace.csv", "lista.csv", "rutas.txt"}));
}

TEST_F(FileActionsTest, ASaveThatFailsSaysWhyAndLeavesTheOlderFileWhole) {
    for (int i = 0; i < 20; ++i)
        tree.File("archivo" + std::to_string(i) + ".txt", 1);
    const std::string old = tree.FileWith("guardadas/lista.csv", "viejo\n");
    ASSERT_GE(SearchAndSelect("archivo0.txt"), 0);
    QAbstractItemView* view = form.ListView1->ActiveView();

    // A folder that is not there.
    {
        BoxAnswerer answers({QMessageBox::Ok});
        SaveDialogAnswerer dialog(tree / "no-existe/lista.csv", 0);
        PressSave(view);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Seen().empty(); }, kSearchTimeoutMs));
        ASSERT_EQ(answers.Seen().size(), 1u);
        ExpectWarning(answers.Seen()[0], "Guardar lista",
                      kSaveError + "\n" + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    EXPECT_FALSE(Exists(tree / "no-existe"));

    // A write that fails half-way (here, past the largest file this process
    // may write): the older file stays whole, and nothing else is left.
    {
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        BoxAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        SaveDialogAnswerer dialog(old, 0);
        PressSave(view);
        const bool answered =
            QTest::qWaitFor([&] { return answers.Seen().size() == 2; }, kSearchTimeoutMs);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldSignal);
        ASSERT_TRUE(answered);
        ExpectWarning(answers.Seen()[1], "Guardar lista",
                      kSaveError + "\n" + QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    EXPECT_EQ(ReadAll(old), "viejo\n");
    EXPECT_EQ(EntryNames(tree / "guardadas"), std::vector<std::string>{"lista.csv"});
}

TEST_F(FileActionsTest, ASaveIntoAFolderThatHangsLeavesTheWindowFree) {
    tree.File("a.txt", 1);
    tree.File("b.txt", 2);
    TempTree share;
    share.Mkdir("carpeta");
    // The new file's name (hidden, beside the file) is the one that hangs:
    // the dialog itself looks the file's own name up, as any dialog does.
    testsupport::FuseMount mount(share.Path(), {.hangPattern = ".lista*"});
    SKIP_WITHOUT_MOUNT(mount);
    ASSERT_GE(SearchAndSelect("a.txt"), 0);
    // Should the window wait for the share after all, the share lets go in
    // the end, and the test fails rather than hang.
    std::promise<void> done;
    std::thread watchdog([&mount, finished = done.get_future()] {
        if (finished.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
            mount.Release();
    });
    const int before = platform::BackgroundCallsInFlight();
    {
        SaveDialogAnswerer dialog(mount.Path() + "/carpeta/lista.csv", 0);
        PressSave(form.ListView1->ActiveView());
        ASSERT_EQ(dialog.Dialogs().size(), 1u);
    }
    // Back, with the write still waiting for the share, and the window goes
    // on serving the user.
    EXPECT_EQ(platform::BackgroundCallsInFlight(), before + 1);
    QTest::keyClicks(form.Edit1, "x");
    EXPECT_EQ(form.Edit1->text(), "*x");
    done.set_value();
    watchdog.join();
    ASSERT_TRUE(mount.Release());
    const std::string saved = mount.Path() + "/carpeta/lista.csv";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(saved); }, kSearchTimeoutMs));
    EXPECT_EQ(ReadAll(saved).rfind("Archivo.,Ruta,Tamaño.\r\n", 0), 0u);
}

TEST_F(FileActionsTest, DraggedRowsCarryTheirFilesAndTheListTakesNoDrop) {
    tree.FileWith("uno.txt", "1\n");
    tree.FileWith("dos \xe9.txt", "2\n");
    ASSERT_GE(SearchAndSelect("uno.txt"), 0);
    ResultModel& m = *form.Results();
    ASSERT_EQ(m.rowCount(), 2);

    // A report view drags every cell of its rows: each file comes once, in
    // the list's order.
    QModelIndexList cells;
    for (int r = 0; r < m.rowCount(); ++r)
        for (int col = 0; col < m.columnCount(); ++col)
            cells << m.index(r, col);
    const std::unique_ptr<QMimeData> data(m.mimeData(cells));
    ASSERT_TRUE(data);
    EXPECT_TRUE(m.mimeTypes().contains("text/uri-list"));
    QStringList texts;
    QByteArray uris;
    for (int r = 0; r < m.rowCount(); ++r) {
        const std::string path = m.FullPath(r);
        texts << QString::fromUtf8(path.data(), static_cast<int>(path.size()));
        const QByteArray uri =
            QUrl::fromLocalFile(QString::fromStdString(tree.Path())).toEncoded() +
            (m.Row(r).NameBytes() == "uno.txt" ? "/uno.txt" : "/dos%20%E9.txt");
        EXPECT_EQ(PathOfUri(uri), path);
        uris += uri + "\r\n";
    }
    EXPECT_EQ(data->text(), texts.join('\n'));
    EXPECT_EQ(data->data("text/uri-list"), uris);
    EXPECT_FALSE(data->hasFormat("x-special/gnome-copied-files")) << "a drag is no paste";
    EXPECT_EQ(m.supportedDragActions() & Qt::MoveAction, Qt::IgnoreAction)
        << "whoever takes a row copies or links its file, never moves it from under the list";

    // Pressing on the selected row and moving starts a drag of its file; it
    // leaves no caption editor behind.
    const int row = Select("uno.txt");
    ASSERT_GE(row, 0);
    QAbstractItemView* report = form.ListView1->ActiveView();
    const QPoint from = report->visualRect(m.index(row, 0)).center();
    QByteArray dragged;
    QTest::mousePress(report->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint to = from + QPoint(step * QApplication::startDragDistance(), 0);
        QMouseEvent move(QEvent::MouseMove, to, report->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(report->viewport(), &move);
    }
    // Offscreen the drag ends at once; its QDrag stays a child of the view,
    // with the data it carried.
    if (const QDrag* drag = report->findChild<QDrag*>(); drag && drag->mimeData())
        dragged = drag->mimeData()->data("text/uri-list");
    QTest::mouseRelease(report->viewport(), Qt::LeftButton, Qt::NoModifier,
                        from + QPoint(4 * QApplication::startDragDistance(), 0));
    EXPECT_EQ(dragged, QUrl::fromLocalFile(QString::fromStdString(tree.Path())).toEncoded() +
                           "/uno.txt\r\n");
    QTest::qWait(100);
    EXPECT_FALSE(report->viewport()->findChild<QLineEdit*>()) << "a caption edit began";
    EXPECT_EQ(form.ListView1->Selected(), row);

    // Every view drags rows out and takes nothing dropped on it.
    for (QRadioButton* style : {form.RadioButton1, form.RadioButton2, form.RadioButton3}) {
        SCOPED_TRACE(style->text().toStdString());
        QTest::mouseClick(style, Qt::LeftButton);
        QAbstractItemView* view = form.ListView1->ActiveView();
        EXPECT_TRUE(view->dragEnabled());
        EXPECT_FALSE(view->viewport()->acceptDrops());
        EXPECT_NE(m.flags(m.index(0, 0)) & Qt::ItemIsDragEnabled, Qt::NoItemFlags);
        const QPoint at = view->visualRect(m.index(0, 0)).center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_EQ(m.rowCount(), 2);
    }
    EXPECT_EQ(EntryNames(tree.Path()), (std::vector<std::string>{"dos \xe9.txt", "uno.txt"}));
}

TEST_F(FileActionsTest, NamesShownWithMarksAreActedOnAsTheirOwnBytes) {
    // Only the cells show marks: open, copy, drag and delete take each
    // file's own bytes, whatever its name draws like.
    const PrivateDesktop& desktop = Desktop();
    const std::vector<std::string> names = {"factura\u202Efdp.sh",
                                            "foto\u200B.txt",
                                            "   ",
                                            " borde ",
                                            "an\u0303o.txt",
                                            "a\u00F1o.txt",
                                            "caf\xe9 \u2066x.txt",
                                            "\u05E9\u05DC\u05D5\u05DD.txt"};
    for (const auto& n : names)
        tree.FileWith("docs/" + n, "texto\n");
    ASSERT_GE(SearchAndSelect(names[0]), 0);
    ResultModel& m = *form.Results();
    {
        BoxAnswerer answers({QMessageBox::Ok});
        for (const auto& n : names) {
            SCOPED_TRACE(testing::PrintToString(n));
            const std::string path = tree / ("docs/" + n);
            const int row = Select(n);
            ASSERT_GE(row, 0);
            DoubleClickRow(row);
            const auto args = desktop.TakeLog();
            ASSERT_TRUE(args);
            EXPECT_EQ(*args, std::vector<std::string>{path});

            QGuiApplication::clipboard()->clear();
            ASSERT_TRUE(PickOnRow(n, kCopyPath));
            const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
            ASSERT_TRUE(copied);
            EXPECT_EQ(copied->text(), platform::DecodedText(path)) << "the path itself, no marks";
            const QList<QByteArray> uris = copied->data("text/uri-list").split('\r');
            EXPECT_EQ(PathOfUri(uris.front()), path);

            const std::unique_ptr<QMimeData> dragged(m.mimeData({m.index(Select(n), 0)}));
            ASSERT_TRUE(dragged);
            EXPECT_EQ(PathOfUri(dragged->data("text/uri-list").split('\r').front()), path);
            EXPECT_EQ(dragged->text(), platform::DecodedText(path));
        }
        EXPECT_TRUE(answers.Seen().empty());
    }

    std::vector<std::string> left = names;
    std::sort(left.begin(), left.end());
    for (const auto& n : names) {
        SCOPED_TRACE(testing::PrintToString(n));
        ASSERT_GE(Select(n), 0);
        BoxAnswerer yes({QMessageBox::Yes});
        PressDelete();
        ASSERT_EQ(yes.Seen().size(), 1u);
        left.erase(std::find(left.begin(), left.end(), n));
        EXPECT_EQ(EntryNames(tree / "docs"), left);
    }
}

TEST_F(FileActionsTest, ShowFolderHandsTheFileManagerTheFileUriWithoutWaitingForIt) {
    const PrivateDesktop& desktop = Desktop();
    ASSERT_FALSE(SessionBus().Address().isEmpty()) << "no private session bus";
    struct Case {
        std::string name;
        const char* encoded; // the name as the URI spells it
    };
    const Case cases[] = {
        {"nota.txt", "nota.txt"},
        {"caf\xe9 sin UTF-8.txt", "caf%E9%20sin%20UTF-8.txt"},
        {"-x; touch PWNED $(id).txt", "-x%3B%20touch%20PWNED%20%24%28id%29.txt"},
    };
    for (const Case& c : cases)
        tree.FileWith("docs/" + c.name, "x\n");
    ASSERT_GE(SearchAndSelect(cases[0].name), 0);
    const QByteArray folderUri =
        QUrl::fromLocalFile(QString::fromStdString(tree.Path())).toEncoded() + "/docs/";
    BoxAnswerer answers({QMessageBox::Ok});
    {
        FakeFileManager manager(FakeFileManager::Reply::Done);
        ASSERT_TRUE(manager.Register());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].encoded);
            ASSERT_TRUE(PickOnRow(cases[i].name, kShowFolder));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return manager.Calls().size() == i + 1; }, kSearchTimeoutMs));
            const FakeFileManager::Call call = manager.Calls()[i];
            ASSERT_EQ(call.uris.size(), 1);
            EXPECT_EQ(call.uris[0], QString::fromLatin1(folderUri + cases[i].encoded));
            EXPECT_EQ(PathOfUri(call.uris[0].toLatin1()), tree / "docs/" + cases[i].name);
            EXPECT_EQ(call.startupId, "");
        }
    }
    {
        // A file manager slow to answer holds nothing up, and once it has
        // taken the call nothing else is opened.
        FakeFileManager slow(FakeFileManager::Reply::Later);
        ASSERT_TRUE(slow.Register());
        ASSERT_TRUE(PickOnRow("nota.txt", kShowFolder, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.Calls().size() == 1; }, kSearchTimeoutMs));
        // The window still works meanwhile: the menu opens again.
        ASSERT_TRUE(RightClickRow(Select("nota.txt")));
        CloseMenu();
        slow.AnswerHeld();
        QTest::qWait(200);
    }
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_FALSE(Exists(desktop.LogPath())) << "the folder was opened as well";
    EXPECT_EQ(EntryNames(tree.Path()), std::vector<std::string>{"docs"});
}

TEST_F(FileActionsTest, ShowFolderOpensTheFolderWhenNoFileManagerAnswersAndElseSaysSo) {
    const PrivateDesktop& desktop = Desktop();
    ASSERT_FALSE(SessionBus().Address().isEmpty()) << "no private session bus";
    tree.FileWith("docs/nota.txt", "x\n");
    tree.FileWith("otros/gone.txt", "x\n");
    ASSERT_GE(SearchAndSelect("nota.txt"), 0);
    BoxAnswerer answers({QMessageBox::Ok});
    {
        // No file manager on the bus, and one that fails the call: the
        // folder opens with its own default program.
        FakeFileManager failing(FakeFileManager::Reply::Error);
        for (const bool onBus : {false, true}) {
            SCOPED_TRACE(onBus ? "an error reply" : "no file manager");
            if (onBus) {
                ASSERT_TRUE(failing.Register());
            }
            ASSERT_TRUE(PickOnRow("nota.txt", kShowFolder));
            const auto args = desktop.TakeLog();
            ASSERT_TRUE(args);
            EXPECT_EQ(*args, std::vector<std::string>{tree / "docs"});
        }
        EXPECT_EQ(failing.Calls().size(), 1u);
    }
    EXPECT_TRUE(answers.Seen().empty());

    // When the folder cannot be opened either, the box says so.
    ASSERT_EQ(::unlink((tree / "otros/gone.txt").c_str()), 0);
    ASSERT_EQ(::rmdir((tree / "otros").c_str()), 0);
    ASSERT_TRUE(PickOnRow("gone.txt", kShowFolder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Seen().empty(); }, kSearchTimeoutMs));
    QTest::qWait(50);
    ASSERT_EQ(answers.Seen().size(), 1u);
    // The folder the walk listed is not there any more.
    ExpectWarning(answers.Seen()[0], "Error", kShowFolderError + "\n" + kFolderChangedOpen);
    EXPECT_FALSE(Exists(desktop.LogPath()));
}

const QString kFolderChangedDelete =
    QStringLiteral("La carpeta de este archivo cambió desde la búsqueda; no se borró nada.");
const QString kFolderChangedTrash = QStringLiteral(
    "La carpeta de este archivo cambió desde la búsqueda; no se movió nada a la papelera.");
const QString kTrash = QStringLiteral("Mover a la papelera");

struct ScopedOpenat2 {
    explicit ScopedOpenat2(bool use) { platform::SetUseOpenat2(use); }
    ~ScopedOpenat2() { platform::SetUseOpenat2(true); }
    ScopedOpenat2(const ScopedOpenat2&) = delete;
    ScopedOpenat2& operator=(const ScopedOpenat2&) = delete;
};

platform::FolderKey KeyOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

TEST_F(FileActionsTest, OpenDeleteAndTrashReachOnlyTheFolderTheWalkListed) {
    const PrivateDesktop& desktop = Desktop();
    // After the search, someone who can write in the tree changes a folder
    // on a row's path; elsewhere waits a file of the same name, which the
    // actions must never reach. Each case has a folder "cN/sub" of its own.
    struct Case {
        const char* what;
        // `c`: the case's folder; `copy`: a copy of it outside the search.
        std::function<void(const std::string& c, const std::string& copy)> change;
        bool changed;
    };
    const std::string elsewhere = tree / "ajena";
    const Case cases[] = {
        {"intact", [](const std::string&, const std::string&) {}, false},
        {"the folder replaced by a link",
         [&](const std::string& c, const std::string& /*copy*/) {
             ASSERT_EQ(::rename((c + "/sub").c_str(), (c + "/antes").c_str()), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), (c + "/sub").c_str()), 0);
         },
         true},
        {"a folder above replaced by a link",
         [&](const std::string& c, const std::string& copy) {
             ASSERT_EQ(::rename(c.c_str(), (c + ".antes").c_str()), 0);
             ASSERT_EQ(::symlink(copy.c_str(), c.c_str()), 0);
         },
         true},
        {"the folder replaced by a file",
         [&](const std::string& c, const std::string& /*copy*/) {
             ASSERT_EQ(::rename((c + "/sub").c_str(), (c + "/antes").c_str()), 0);
             std::ofstream(c + "/sub") << "x";
         },
         true},
        {"a folder above replaced by a file",
         [&](const std::string& c, const std::string& /*copy*/) {
             ASSERT_EQ(::rename(c.c_str(), (c + ".antes").c_str()), 0);
             std::ofstream(c) << "x";
         },
         true},
        {"the folder replaced by another folder",
         [&](const std::string& c, const std::string& copy) {
             ASSERT_EQ(::rename((c + "/sub").c_str(), (c + "/antes").c_str()), 0);
             ASSERT_EQ(::rename((copy + "/sub").c_str(), (c + "/sub").c_str()), 0);
         },
         true},
        {"the folder renamed away",
         [&](const std::string& c, const std::string& /*copy*/) {
             ASSERT_EQ(::rename((c + "/sub").c_str(), (c + "/antes").c_str()), 0);
         },
         true},
    };
    for (const bool openat2 : {true, false}) {
        SCOPED_TRACE(openat2 ? "openat2" : "one component at a time");
        const ScopedOpenat2 how(openat2);
        const std::string mode = openat2 ? "a" : "b";
        std::vector<std::string> names;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string name = "f" + mode + std::to_string(i) + ".txt";
            const std::string c = "m" + mode + "/c" + std::to_string(i);
            names.push_back(name);
            tree.FileWith(c + "/sub/" + name, "encontrado\n");
            // Outside the searched tree: what a changed folder would lead to.
            tree.FileWith("ajena/" + name, "ajeno\n");
            tree.FileWith("copias/" + c + "/sub/" + name, "ajeno\n");
        }
        Prepare(form, tree / ("m" + mode), "f*.txt");
        ASSERT_TRUE(Search(form));
        ResultModel& m = *form.Results();
        ASSERT_EQ(m.rowCount(), static_cast<int>(std::size(cases)));
        // The walk kept each folder as it found it, and the start folder.
        for (int r = 0; r < m.rowCount(); ++r) {
            const platform::FolderOrigin origin = m.FolderOriginOf(r);
            const std::string folder(m.FolderBytes(r));
            EXPECT_TRUE(origin.Known());
            EXPECT_EQ(origin.folder, KeyOf(folder));
            EXPECT_EQ(origin.start, KeyOf(tree / ("m" + mode)));
            EXPECT_EQ(origin.startLength, (tree / ("m" + mode + "/")).size());
        }

        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            const std::string folder = tree / ("m" + mode + "/c" + std::to_string(i));
            const std::string copy = tree / ("copias/m" + mode + "/c" + std::to_string(i));
            const std::string found = folder + ".antes/sub/" + names[i];
            c.change(folder, copy);
            // Open: the program is started only with the folder unchanged.
            {
                BoxAnswerer answers({QMessageBox::Ok});
                DoubleClickRow(Select(names[i]));
                if (c.changed) {
                    ASSERT_EQ(answers.Seen().size(), 1u);
                    ExpectWarning(answers.Seen()[0], "Error",
                                  kOpenError + "\n" + kFolderChangedOpen);
                    EXPECT_FALSE(Exists(desktop.LogPath())) << "something was opened";
                } else {
                    const auto args = desktop.TakeLog();
                    ASSERT_TRUE(args);
                    EXPECT_EQ(*args, std::vector<std::string>{folder + "/sub/" + names[i]});
                    EXPECT_TRUE(answers.Seen().empty());
                }
            }
            // Trash and delete: nothing goes, and the box says why.
            if (c.changed) {
                BoxAnswerer answers({QMessageBox::Ok});
                ASSERT_TRUE(PickOnRow(names[i], kTrash));
                ASSERT_EQ(answers.Seen().size(), 1u);
                ExpectWarning(answers.Seen()[0], kTrash, kFolderChangedTrash);
            }
            {
                BoxAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
                ASSERT_GE(Select(names[i]), 0);
                PressDelete();
                ASSERT_EQ(answers.Seen().size(), c.changed ? 2u : 1u);
                ExpectDeleteQuestion(answers.Seen()[0], folder + "/sub/" + names[i]);
                if (c.changed) ExpectWarning(answers.Seen()[1], "Borrar", kFolderChangedDelete);
            }
            EXPECT_EQ(HasRow(names[i]), c.changed) << "the row goes once its file is gone";
            EXPECT_EQ(ReadAll(elsewhere + "/" + names[i]), "ajeno\n");
            const std::string copied = Exists(copy + "/sub/" + names[i])
                                           ? copy + "/sub/" + names[i]
                                           : folder + "/sub/" + names[i];
            if (c.changed) {
                EXPECT_EQ(ReadAll(copied), "ajeno\n");
            }
            if (c.changed) {
                // The file the walk found is where it went, untouched.
                const std::string moved =
                    Exists(folder + "/antes/" + names[i]) ? folder + "/antes/" + names[i] : found;
                EXPECT_EQ(ReadAll(moved), "encontrado\n");
            } else {
                EXPECT_FALSE(Exists(folder + "/sub/" + names[i]));
            }
        }
    }
}

TEST_F(FileActionsTest, TrashMovesTheFileIntoTheDesktopsTrashAndAskNothing) {
    const PrivateDesktop& desktop = Desktop();
    // GIO puts a file in the home trash only when it is on the home's disk.
    struct stat home {
    }, here{};
    ASSERT_EQ(::stat(g_get_home_dir(), &home), 0);
    ASSERT_EQ(::stat(tree.Path().c_str(), &here), 0);
    if (home.st_dev != here.st_dev)
        GTEST_SKIP() << "the temporary folders are not on the home's disk";
    const std::string name = "basura \xe9 año.txt";
    tree.FileWith("docs/" + name, "basura\n");
    tree.FileWith("docs/queda.txt", "queda\n");
    tree.FileWith("docs/ya borrado.txt", "x\n");
    ASSERT_GE(SearchAndSelect(name), 0);
    const std::string trash = desktop.DataHome() + "/Trash";

    BoxAnswerer answers({QMessageBox::Ok});
    ASSERT_TRUE(PickOnRow(name, kTrash));
    EXPECT_TRUE(answers.Seen().empty()) << "nothing is asked, nothing said";
    EXPECT_FALSE(Exists(tree / ("docs/" + name)));
    EXPECT_FALSE(HasRow(name));
    EXPECT_TRUE(HasRow("queda.txt"));
    EXPECT_EQ(ReadAll(trash + "/files/" + name), "basura\n");
    const std::string info = ReadAll(trash + "/info/" + name + ".trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
    EXPECT_NE(info.find("/docs/basura%20%E9%20a%C3%B1o.txt"), std::string::npos) << info;

    // A file gone already: its row goes, and nothing is said.
    ASSERT_EQ(::unlink((tree / "docs/ya borrado.txt").c_str()), 0);
    ASSERT_TRUE(PickOnRow("ya borrado.txt", kTrash));
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_FALSE(HasRow("ya borrado.txt"));
    EXPECT_TRUE(Exists(tree / "docs/queda.txt"));
}

TEST_F(FileActionsTest, ADiskWithoutATrashKeepsTheFileAndSaysSo) {
    // A disk of its own, read-only: no trash folder can be made on it.
    const std::string disk = tree.Mkdir("disco");
    if (::mount("buscador-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a disk here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    tree.FileWith("disco/sin papelera.txt", "queda\n");
    ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ASSERT_GE(SearchAndSelect("sin papelera.txt"), 0);

    BoxAnswerer answers({QMessageBox::Ok});
    ASSERT_TRUE(PickOnRow("sin papelera.txt", kTrash));
    ASSERT_EQ(answers.Seen().size(), 1u);
    ExpectWarning(answers.Seen()[0], kTrash,
                  QStringLiteral("Este disco no tiene papelera; el archivo sigue en su sitio."));
    EXPECT_EQ(ReadAll(disk + "/sin papelera.txt"), "queda\n");
    EXPECT_TRUE(HasRow("sin papelera.txt"));
}

TEST_F(FileActionsTest, RowActionsOnAShareThatHangsLeaveTheWindowFreeAndSayTheyWait) {
    const PrivateDesktop& desktop = Desktop();
    TempTree share;
    share.FileWith("carpeta/nota.txt", "nota\n");
    share.FileWith("carpeta/borrar.txt", "borrar\n");
    share.FileWith("carpeta/papelera.txt", "papelera\n");
    tree.FileWith("local.txt", "local\n");
    testsupport::FuseMount mount(share.Path());
    SKIP_WITHOUT_MOUNT(mount);
    Prepare(form, mount.Path() + "/carpeta", "*");
    ASSERT_TRUE(Search(form));
    ASSERT_EQ(form.Results()->rowCount(), 3);
    ASSERT_TRUE(mount.HangEverything());
    QAbstractItemView* view = form.ListView1->ActiveView();

    // Each handler returns at once while its disk does not answer.
    BoxAnswerer answers({QMessageBox::Yes});
    ASSERT_GE(Select("nota.txt"), 0);
    EXPECT_TRUE(
        testsupport::ReturnsWhileHung(mount, [&] { QTest::keyClick(view, Qt::Key_Return); }));
    ASSERT_GE(Select("borrar.txt"), 0);
    EXPECT_TRUE(
        testsupport::ReturnsWhileHung(mount, [&] { QTest::keyClick(view, Qt::Key_Delete); }));
    ASSERT_EQ(answers.Seen().size(), 1u) << "the question, at once";
    ASSERT_GE(Select("papelera.txt"), 0);
    EXPECT_TRUE(testsupport::ReturnsWhileHung(mount, [&] { form.TrashItemClick(); }));
    EXPECT_EQ(form.FileActionsPending(), 3);
    // They count as calls a closed program does not wait for.
    EXPECT_GE(platform::BackgroundCallsInFlight(), 3);

    // After a while the window says it waits, in a strip the user can hide,
    // and goes on serving the user meanwhile.
    QWidget* strip = form.SlowStrip();
    EXPECT_FALSE(strip->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); },
                                static_cast<int>(platform::kSlowCall.count()) * 3));
    const auto* text = strip->findChild<QLabel*>(QStringLiteral("SlowStripText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toolTip().startsWith(QStringLiteral("El disco no responde: «")))
        << text->toolTip().toStdString();
    QTest::keyClicks(form.Edit1, "x");
    EXPECT_EQ(form.Edit1->text(), "*x");
    auto* hide = strip->findChild<QToolButton*>(QStringLiteral("SlowStripHide"));
    ASSERT_TRUE(hide);
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());

    // The user moves on: a new search replaces the rows. When the share
    // answers, what the actions did stays done, but nothing of it reaches
    // the new list, nothing is opened so late, and nothing is said.
    Prepare(form, tree.Path(), "*");
    ASSERT_TRUE(Search(form));
    ASSERT_TRUE(mount.Release());
    Settle();
    EXPECT_EQ(Names(Rows(form)), std::vector<std::string>{"local.txt"});
    EXPECT_EQ(answers.Seen().size(), 1u);
    EXPECT_FALSE(Exists(desktop.LogPath())) << "opened after the user moved on";
    EXPECT_FALSE(Exists(share / "carpeta/borrar.txt")) << "the user said yes";
    EXPECT_FALSE(strip->isVisible());
}

TEST(MessageBoxes, StandardButtonsSpeakTheUserLanguage) {
    struct Restore {
        ~Restore() { platform::LoadToolkitTranslations(QLocale::c()); }
    } restore;
    QWidget owner;
    for (const auto& [locale, yes, no] : std::vector<std::tuple<QLocale, QString, QString>>{
             {QLocale(QLocale::Spanish, QLocale::Spain), "Sí", "No"},
             {QLocale::c(), "Yes", "No"}}) {
        SCOPED_TRACE(locale.name().toStdString());
        platform::LoadToolkitTranslations(locale);
        BoxAnswerer answers({QMessageBox::No});
        EXPECT_EQ(platform::MessageBox(&owner, kDeleteQuestion, "Borrar",
                                       platform::MessageIcon::None,
                                       platform::MessageButtons::YesNo),
                  QMessageBox::No);
        ASSERT_EQ(answers.Seen().size(), 1u);
        QStringList texts = answers.Seen()[0].buttons;
        texts.replaceInStrings("&", "");
        texts.sort();
        EXPECT_EQ(texts, (QStringList{no, yes}));
    }
}

} // namespace
