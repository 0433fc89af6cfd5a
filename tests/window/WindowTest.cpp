// The window as it starts: every control in place with its text and state,
// the tab order, the view choices and the size-filter check box.
#include "support/TestSupport.h"
#include "support/WindowSupport.h"
#include "support/FuseMount.h"

#include "platform/system/BackgroundCall.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TDriveComboBox.h"
#include "platform/widgets/TGauge.h"
#include "platform/widgets/TListView.h"
#include "platform/widgets/TTimer.h"
#include "results/ResultModel.h"
#include "window/Unit3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTableView>

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

using testsupport::TempTree;

// One row of the start-up check: a control, the name it must carry and the state it must have
// before anything is clicked. The fields stay in the order of the brace lists below, which fill
// them by position.
struct ControlCase {
    const char* name;
    QWidget* widget;
    QRect geometry; // for labels, only the place counts: they size to their text
    // A null string ({}) means the text is not checked. "" is not null, so it still demands an
    // empty caption.
    QString text;
    bool enabled;
    bool hidden;
};

// Each qobject_cast yields null for another type, so the first match decides. QAbstractButton
// covers push buttons, radio buttons and check boxes alike. A widget of no listed kind gives a
// null string.
QString TextOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

// The form is built but never shown, so this checks what the constructor alone sets up.
TEST(Window, StartsIdleWithEveryControlInPlace) {
    TForm3 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Buscador de archivos. (ByQuirt)"));
    EXPECT_EQ(form.size(), QSize(700, 382));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowSystemMenuHint);
    // 11 pixels (8 points at 96 dpi), less only where a wide font must fit.
    EXPECT_LE(form.font().pixelSize(), 11);
    EXPECT_GE(form.font().pixelSize(), 9);
    // No caption runs under its neighbour.
    EXPECT_LE(form.Label2->geometry().right(), form.Label1->x());
    // QRect::right() is x + width - 1: a Label3 at x 8 and 81 pixels wide ends at 88, just short
    // of Edit2 at 89.
    EXPECT_LE(form.Label3->geometry().right(), form.Edit2->x());

    // Positions count from each control's own parent. CheckBox1 at (3, 13) and Edit2 at (89, 41)
    // are therefore places inside GroupBox1, not in the window. A width of 0 marks a label whose
    // size is left open.
    const std::vector<ControlCase> cases = {
        {"DriveComboBox1", form.DriveComboBox1, {8, 8, 145, 19}, {}, true, false},
        {"DirectoryListBox1", form.DirectoryListBox1, {8, 33, 145, 200}, {}, true, false},
        {"Edit1", form.Edit1, {8, 248, 145, 21}, "*.*", true, false},
        {"Label2", form.Label2, {8, 275, 0, 0}, "Nº DE ARCHIVOS:", true, false},
        {"Label1", form.Label1, {114, 275, 0, 0}, "Label1", true, false},
        {"GroupBox1", form.GroupBox1, {8, 304, 153, 65}, "Por tamaño", true, false},
        {"CheckBox1", form.CheckBox1, {3, 13, 71, 25}, "Activar", true, false},
        {"Label3", form.Label3, {8, 40, 0, 0}, "Mayor de Bytes", true, false},
        {"Edit2", form.Edit2, {89, 41, 59, 21}, "", true, false},
        {"Button1", form.Button1, {176, 8, 75, 25}, "Buscar", true, false},
        {"RadioButton1", form.RadioButton1, {257, 16, 64, 17}, "Detalle", true, false},
        {"RadioButton2", form.RadioButton2, {327, 16, 66, 17}, "Lista", true, false},
        {"RadioButton3", form.RadioButton3, {399, 16, 74, 17}, "Iconos", true, false},
        {"Button2", form.Button2, {563, 8, 129, 25}, "Detener busqueda", false, false},
        {"ListView1", form.ListView1, {176, 39, 516, 278}, {}, true, false},
        {"Label4", form.Label4, {176, 323, 0, 0}, "", true, true},
        {"Gauge1", form.Gauge1, {176, 351, 516, 20}, {}, true, true},
    };
    for (const auto& c : cases) {
        // The EXPECT checks carry on after a failure, so the trace is what tells which control a
        // message belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), QString::fromLatin1(c.name));
        if (c.geometry.width() == 0) {
            EXPECT_EQ(c.widget->pos(), c.geometry.topLeft());
        } else {
            EXPECT_EQ(c.widget->geometry(), c.geometry);
        }
        // Rows with {} skip this, as for the lists and the gauge, which TextOf cannot read. Edit2
        // and Label4 have "" and are compared.
        if (!c.text.isNull()) {
            EXPECT_EQ(TextOf(c.widget), c.text);
        }
        EXPECT_EQ(c.widget->isEnabled(), c.enabled);
        // isHidden() reports the control's own hidden state. isVisible() would be false for every
        // control here, since the window itself is not shown.
        EXPECT_EQ(c.widget->isHidden(), c.hidden);
    }
    EXPECT_EQ(form.CheckBox1->parentWidget(), form.GroupBox1);
    EXPECT_EQ(form.Edit2->parentWidget(), form.GroupBox1);
    EXPECT_FALSE(form.CheckBox1->isChecked());
    // The flag lives outside the form, and it must agree with the unchecked box above.
    EXPECT_FALSE(SizeFilterOn.load());
    EXPECT_EQ(BusyTick.load(), 0);
    EXPECT_TRUE(form.RadioButton1->isChecked());
    EXPECT_FALSE(form.RadioButton2->isChecked());
    EXPECT_FALSE(form.RadioButton3->isChecked());
    EXPECT_EQ(form.ListView1->ViewStyle(), platform::TViewStyle::vsReport);
    EXPECT_EQ(form.Gauge1->Progress(), 0);
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_EQ(form.Results()->rowCount(), 0);

    // The result list's columns: captions, widths and alignments.
    const QHeaderView* header = form.ListView1->ReportView()->horizontalHeader();
    const struct {
        const char* caption;
        int width;
        Qt::Alignment align;
    } columns[] = {{"Archivo.", 140, Qt::AlignLeft},
                   {"Ruta", 230, Qt::AlignLeft},
                   {"Tamaño.", 100, Qt::AlignRight}};
    // Stops the test here on a mismatch, because the loop indexes both the header's sections and
    // the three expected columns.
    ASSERT_EQ(header->count(), 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const QAbstractItemModel* model = form.Results();
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf8(columns[c].caption));
        EXPECT_EQ(header->sectionSize(c), columns[c].width);
        const auto align =
            model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        // The model may add a vertical flag, so only the horizontal part is compared: AlignRight |
        // AlignVCenter still counts as AlignRight.
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, columns[c].align);
    }
    EXPECT_TRUE(header->sectionsClickable());
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(form.ListView1->ReportView()->selectionMode(), QAbstractItemView::SingleSelection);
}

// Grows the window from 700 x 382 to 900 x 600. The list and the stop button both end at x 692
// (176 + 516 and 563 + 129), so anything anchored to the right edge would move or stretch here.
TEST(Window, ControlsKeepTheirPlacesWhenResized) {
    TForm3 form;
    form.show();
    form.resize(900, 600);
    // Delivers pending resize and layout events first; without it a control that moves late could
    // go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(form.ListView1->geometry(), QRect(176, 39, 516, 278));
    EXPECT_EQ(form.Button2->geometry(), QRect(563, 8, 129, 25));
    EXPECT_EQ(form.Gauge1->geometry(), QRect(176, 351, 516, 20));
}

TEST(Window, TabVisitsTheControlsInOrder) {
    TForm3 form;
    form.show();
    QApplication::setActiveWindow(&form);
    // Keyboard focus needs an active window. Without one focusWidget() may be null, and the key
    // clicks below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Starting on the last entry of the expected list makes the walk a full circle: nine Tabs lead
    // from Button1 round to Button1 again. Of the three radio buttons only the checked one,
    // RadioButton1, is a Tab stop.
    form.Button1->setFocus();
    // "Detener busqueda" is disabled while idle, so Tab passes it by; the
    // result list's column headers follow its rows.
    const std::vector<QWidget*> expected = {
        form.DriveComboBox1,
        form.DirectoryListBox1,
        form.Edit1,
        form.ListView1->ActiveView(),
        form.ListView1->Header(),
        form.RadioButton1,
        form.CheckBox1,
        form.Edit2,
        form.Button1,
    };
    std::vector<QWidget*> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The key goes to whatever holds the focus now, so each step depends on the one before,
        // and a wrong stop shows in the recorded list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(seen, expected);
}

TEST(Window, RadioButtonsSwitchTheViewAndKeepTheSelection) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.File(name);
    TForm3 form;
    form.show();
    testsupport::Prepare(form, tree.Path(), "*.*");
    ASSERT_TRUE(testsupport::Search(form));
    // The selection below needs row 1 to exist, so a short result ends the test here.
    ASSERT_EQ(form.Results()->rowCount(), 3);
    // Selects the whole second row, whichever file the search put there. The loop then expects row
    // 1 to stay selected through each switch.
    form.ListView1->Selection()->setCurrentIndex(form.Results()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);

    QTableView* report = form.ListView1->ReportView();
    QListView* list = form.ListView1->ListView();
    // What one click must lead to: the style, the view widget on show and the side of its square
    // icons in pixels.
    struct Case {
        QRadioButton* button;
        platform::TViewStyle style;
        QAbstractItemView* shown;
        int iconSide;
    };
    // RadioButton1 is checked at the start, so it comes last, where clicking it is a real change.
    // List and icon style share one QListView, told apart by icon size (16 or 32) and view mode.
    const std::vector<Case> cases = {
        {form.RadioButton2, platform::TViewStyle::vsList, list, 16},
        {form.RadioButton3, platform::TViewStyle::vsIcon, list, 32},
        {form.RadioButton1, platform::TViewStyle::vsReport, report, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_EQ(form.ListView1->ViewStyle(), c.style);
        EXPECT_TRUE(c.shown->isVisible());
        EXPECT_EQ(c.shown->iconSize(), QSize(c.iconSide, c.iconSide));
        EXPECT_EQ(form.ListView1->Selected(), 1);
        // Both views must use the very same selection model object, which is why the selection
        // survives a switch without being copied.
        EXPECT_EQ(c.shown->selectionModel(), form.ListView1->Selection());
        EXPECT_EQ(form.Results()->rowCount(), 3);
    }
    // The report is on show now, but the hidden list view still has the mode of its last use, the
    // icon style. Clicking "Lista" must therefore set the mode back, not merely show the view.
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    EXPECT_EQ(list->viewMode(), QListView::ListMode);
    EXPECT_FALSE(form.RadioButton1->isChecked());
    EXPECT_FALSE(form.RadioButton3->isChecked());
}

TEST(Window, PickingADriveMovesTheFolderListAndTheSearchFollowsIt) {
    TempTree tree;
    tree.File("home/a/x.txt");
    tree.File("usb/fotos/y.txt");
    tree.Mkdir("sys");
    // Two drives: "/" and a RAM drive at usb.
    tree.FileWith("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                               "30 20 0:70 / " +
                                   (tree / "usb") + " rw - tmpfs tmpfs rw\n");
    // The drives come from the mount table written above, not from the machine's own, so the
    // picker has exactly two entries whatever is mounted where the test runs.
    TForm3 form(nullptr, {tree / "mountinfo", tree / "sys"});
    form.show();
    form.DirectoryListBox1->SetDirectory(tree / "home/a");
    ASSERT_EQ(form.DriveComboBox1->count(), 2);
    // home/a lies under no mount point but "/", so the picker must show that drive.
    ASSERT_EQ(form.DriveComboBox1->Drive(), "/");

    // The user steps the picker down to the next drive; the list moves once
    // the drive has answered.
    form.DriveComboBox1->setFocus();
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down);
    // The move finishes later, not within the key press. qWaitFor keeps the event loop running
    // until the list is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.DirectoryListBox1->Busy(); }));
    EXPECT_EQ(form.DriveComboBox1->Drive(), tree / "usb");
    EXPECT_EQ(form.DirectoryListBox1->Directory(), tree / "usb");
    EXPECT_EQ(form.DirectoryListBox1->Drive(), tree / "usb");

    // The search starts from the folder list, not from the picker.
    form.DirectoryListBox1->SetDirectory(tree / "usb/fotos");
    ASSERT_TRUE(testsupport::Search(form));
    EXPECT_EQ(testsupport::Names(testsupport::Rows(form)), std::vector<std::string>{"y.txt"});

    // Back on "/", the list returns to where it was on that drive.
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.DirectoryListBox1->Busy(); }));
    EXPECT_EQ(form.DriveComboBox1->Drive(), "/");
    // Not "/" itself: the folder set before the change of drive must have been remembered.
    EXPECT_EQ(form.DirectoryListBox1->Directory(), tree / "home/a");
}

// Opens a start folder and waits for the answer.
int OpenStartFolder(TForm3& form, const std::string& folder) {
    // Empty means no answer yet, which 0 could not express, since 0 is the answer for success. A
    // timeout gives -1, which equals none of the results the tests expect.
    std::optional<int> error;
    form.OpenStartFolder(folder, [&error](int e) { error = e; });
    if (!QTest::qWaitFor([&] { return error.has_value(); }, testsupport::kSearchTimeoutMs))
        return -1;
    return *error;
}

TEST(Window, AStartFolderOpensInTheListWithThePickerFollowing) {
    TempTree tree;
    tree.File("home/a/x.txt");
    tree.File("usb/fotos/y.txt");
    tree.File("home/caf\xe9/z.txt"); // not valid UTF-8
    tree.File("home/fichero");
    tree.File("home/cerrada/w.txt");
    tree.Chmod("home/cerrada", 0000);
    tree.Mkdir("sys");
    tree.FileWith("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                               "30 20 0:70 / " +
                                   (tree / "usb") + " rw - tmpfs tmpfs rw\n");
    testsupport::ScopedWorkingFolder keep;
    // The working folder belongs to the whole process, and the relative names below are resolved
    // against it.
    ASSERT_EQ(::chdir((tree / "home").c_str()), 0);

    struct Case {
        std::string given;
        std::string folder; // where the list ends up
        std::string drive;
        std::string found; // the one file "Buscar" then finds
    };
    // The third row starts in home, so "../usb/fotos/" must come out as usb/fotos, with the ".."
    // resolved and the last slash gone. The drive is the deepest mount point above the folder: usb
    // for the fotos rows, "/" for the others.
    const std::vector<Case> opened = {
        {tree / "usb/fotos", tree / "usb/fotos", tree / "usb", "y.txt"},
        {"a", tree / "home/a", "/", "x.txt"}, // from the working folder
        {"../usb/fotos/", tree / "usb/fotos", tree / "usb", "y.txt"},
        {"caf\xe9", tree / "home/caf\xe9", "/", "z.txt"},
    };
    for (const Case& c : opened) {
        SCOPED_TRACE(c.given);
        // Set anew each round, so no case depends on where an earlier one left the process.
        ASSERT_EQ(::chdir((tree / "home").c_str()), 0);
        TForm3 form(nullptr, {tree / "mountinfo", tree / "sys"});
        ASSERT_EQ(OpenStartFolder(form, c.given), 0);
        EXPECT_EQ(form.DirectoryListBox1->Directory(), c.folder);
        EXPECT_EQ(form.DirectoryListBox1->Drive(), c.drive);
        EXPECT_EQ(form.DriveComboBox1->Drive(), c.drive);
        EXPECT_EQ(platform::WorkingFolder(), tree / "home") << "the list never changes it";
        // Edit1 is left at its initial "*.*", so the folder alone decides which file is found.
        ASSERT_TRUE(testsupport::Search(form));
        EXPECT_EQ(testsupport::Names(testsupport::Rows(form)), std::vector<std::string>{c.found});
    }

    // What cannot be entered changes nothing, and says why.
    struct Refused {
        std::string given;
        int error;
    };
    // One row for each way to fail: a missing folder, a plain file, an empty name and a folder
    // with mode 0000.
    const std::vector<Refused> refused = {
        {tree / "no-existe", ENOENT},
        {"fichero", ENOTDIR},
        {"", ENOENT},
        {"cerrada", EACCES},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(::chdir((tree / "home").c_str()), 0);
        TForm3 form(nullptr, {tree / "mountinfo", tree / "sys"});
        // Declared after the form, so the form is built before the change takes hold, and the
        // change ends before the form is destroyed.
        testsupport::ScopedUnprivilegedFiles asNobody; // root enters any folder
        EXPECT_EQ(OpenStartFolder(form, c.given), c.error);
        // The list must still stand in the working folder, where it began.
        EXPECT_EQ(form.DirectoryListBox1->Directory(), tree / "home");
        EXPECT_EQ(form.DriveComboBox1->Drive(), "/");
        EXPECT_EQ(platform::WorkingFolder(), tree / "home");
    }
}

// `buscador /mnt/nas/carpeta` while the share does not answer: the window
// shows, works from where it is, says what it waits for, and goes there
// (with the picker) once the share answers.
TEST(Window, AStartFolderInAShareThatStoppedAnsweringWaitsApart) {
    TempTree tree;
    tree.File("home/x.txt");
    tree.File("export/carpeta/y.txt");
    tree.Mkdir("sys");
    testsupport::FuseMount share(tree / "export");
    SKIP_WITHOUT_MOUNT(share);
    const std::string nas = share.Path();
    // Written only now because the table needs the share's mount path, and before the form, which
    // is given this file.
    tree.FileWith("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                               "40 20 0:99 / " +
                                   nas + " rw - fuse.sshfs nas:/export rw\n");
    TForm3 form(nullptr, {tree / "mountinfo", tree / "sys"});
    form.show();
    form.DirectoryListBox1->SetDirectory(tree / "home");
    // The share stops only once the window is up and standing in home, so the request below is the
    // first to name a folder in it.
    ASSERT_TRUE(share.HangEverything());

    std::optional<int> answer;
    // Opening must hand control back while the share is still stuck; the result arrives later
    // through the callback.
    EXPECT_TRUE(testsupport::ReturnsWhileHung(share, [&] {
        form.OpenStartFolder(nas + "/carpeta", [&answer](int error) { answer = error; });
    }));
    const int patience = 10 * static_cast<int>(platform::kSlowCall.count());
    // An ASSERT, because the next check dereferences the entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.DirectoryListBox1->WaitingEntry(); }, patience));
    EXPECT_EQ(form.DirectoryListBox1->WaitingEntry()->text().toStdString(),
              "Esperando respuesta de «carpeta»…");
    // Meanwhile "Buscar" searches where the list is.
    ASSERT_TRUE(testsupport::Search(form));
    EXPECT_EQ(testsupport::Names(testsupport::Rows(form)), std::vector<std::string>{"x.txt"});
    EXPECT_EQ(form.DriveComboBox1->Drive(), "/");
    // Still empty after a complete search, so the search did not have to wait for the share.
    EXPECT_FALSE(answer.has_value());

    ASSERT_TRUE(share.Release());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, testsupport::kSearchTimeoutMs));
    EXPECT_EQ(*answer, 0);
    EXPECT_EQ(form.DirectoryListBox1->Directory(), nas + "/carpeta");
    EXPECT_EQ(form.DriveComboBox1->Drive(), nas);
    // The waiting line must go once the folder has opened.
    EXPECT_EQ(form.DirectoryListBox1->WaitingEntry(), nullptr);
}

// The box starts unchecked, so the first click sets the flag and the second clears it. That also
// leaves the flag off for other tests in the same process, such as the start-up check that expects
// it off.
TEST(Window, ActivarSetsAndClearsTheSizeFilter) {
    TForm3 form;
    form.show();
    QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
    EXPECT_TRUE(SizeFilterOn.load());
    QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
    EXPECT_FALSE(SizeFilterOn.load());
}

} // namespace
