// The window from the keyboard alone: Enter starts a search, Escape stops
// it, the column headers sort, and the focus never lands somewhere odd when
// a search ends.
#include "support/TestSupport.h"
#include "support/WindowSupport.h"

#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TDriveComboBox.h"
#include "platform/widgets/TListView.h"
#include "results/ResultModel.h"
#include "window/Unit3.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using testsupport::ExpectIdle;
using testsupport::ExpectRunning;
using testsupport::HeldWorkerStart;
using testsupport::kSearchTimeoutMs;
using testsupport::Names;
using testsupport::Prepare;
using testsupport::Rows;
using testsupport::Search;
using testsupport::TempTree;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    QWidget* Focus() const { return QApplication::focusWidget(); }
    bool WaitIdle() {
        return QTest::qWaitFor([&] { return form.Idle(); }, kSearchTimeoutMs);
    }

    TForm3 form;
    TempTree tree;
};

TEST_F(KeyboardTest, EnterInTheMaskOrThresholdFieldPressesBuscar) {
    tree.File("a.txt", 10);
    tree.File("b.log", 10);
    Prepare(form, tree.Path(), "*.txt");
    struct Case {
        QLineEdit* field;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{form.Edit1, Qt::Key_Return, Qt::NoModifier},
                          Case{form.Edit1, Qt::Key_Enter, Qt::KeypadModifier},
                          Case{form.Edit2, Qt::Key_Return, Qt::NoModifier},
                          Case{form.Edit2, Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(c.field->objectName().toStdString() +
                     (c.key == Qt::Key_Enter ? " keypad" : ""));
        form.Results()->Clear();
        QSignalSpy finished(&form, &TForm3::RunFinished);
        c.field->setFocus();
        QTest::keyClick(c.field, c.key, c.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
        EXPECT_EQ(Names(Rows(form)), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(Focus(), c.field) << "the focus stays in the field";
    }

    // While a search runs, "Buscar" is off and Enter starts nothing.
    ASSERT_TRUE(WaitIdle());
    HeldWorkerStart held;
    QSignalSpy clicks(form.Button1, &QPushButton::clicked);
    form.Button1->click();
    ASSERT_TRUE(held.WaitReached());
    for (QLineEdit* field : {form.Edit1, form.Edit2}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(clicks.count(), 1);
    ExpectRunning(form);
    // The hold goes only once the worker is past it.
    held.Release();
    ASSERT_TRUE(WaitIdle());
}

TEST_F(KeyboardTest, EscapeStopsARunningSearchWhereverTheFocusIs) {
    tree.File("A/a1", 10);
    tree.File("r1", 10);
    Prepare(form, tree.Path(), "*");
    ASSERT_TRUE(Search(form));
    QSignalSpy listKeys(form.ListView1, &platform::TListView::KeyDown);
    const std::vector<QWidget*> controls = {
        form.Edit1,          form.Edit2,        form.DirectoryListBox1,
        form.DriveComboBox1, form.RadioButton2, form.ListView1->ActiveView(),
    };
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString() + " " +
                     control->metaObject()->className());
        ASSERT_TRUE(WaitIdle());
        HeldWorkerStart held;
        form.Button1->click();
        ASSERT_TRUE(held.WaitReached());
        control->setFocus();
        ASSERT_EQ(Focus(), control);
        QTest::keyClick(control, Qt::Key_Escape);
        ExpectIdle(form);
        held.Release();
        ASSERT_TRUE(WaitIdle());
    }
    // The list still sees every key, Escape included.
    ASSERT_EQ(listKeys.count(), 1);
    EXPECT_EQ(listKeys.at(0).at(0).toInt(), Qt::Key_Escape);

    // An open caption editor takes its own Escape: the edit is called off
    // and the search goes on.
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Search(form)); // rows to edit
    HeldWorkerStart held;
    form.Button1->click();
    ASSERT_TRUE(held.WaitReached());
    QAbstractItemView* view = form.ListView1->ActiveView();
    form.ListView1->Selection()->setCurrentIndex(form.Results()->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    ASSERT_EQ(Focus(), editor);
    QTest::keyClicks(editor, "zzz");
    QTest::keyClick(editor, Qt::Key_Escape);
    ExpectRunning(form);
    EXPECT_EQ(Focus(), view);
    EXPECT_EQ(form.Results()->data(form.Results()->index(0, 0), Qt::DisplayRole).toString(), "a1");
    // Now the list has the focus: Escape stops.
    QTest::keyClick(view, Qt::Key_Escape);
    ExpectIdle(form);
    held.Release();
    ASSERT_TRUE(WaitIdle());

    // Idle, Escape does nothing at all: the window stays.
    form.Edit1->setFocus();
    QTest::keyClick(form.Edit1, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    ExpectIdle(form);
}

TEST_F(KeyboardTest, TheColumnHeadersSortFromTheKeyboard) {
    tree.File("A/b.txt", 10);
    tree.File("C/a.txt", 9);
    tree.File("B/c.txt", 1000);
    Prepare(form, tree.Path(), "*");
    ASSERT_TRUE(Search(form));
    QHeaderView* header = form.ListView1->Header();
    QTableView* report = form.ListView1->ReportView();
    QSignalSpy clicks(form.ListView1, &platform::TListView::ColumnClick);

    // The mouse sorts as before, and never gives the headers the focus.
    form.Edit1->setFocus();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(SortColumn.load(), 1);
    EXPECT_NE(Focus(), header);
    // The headers come right after the rows.
    report->setFocus();
    QTest::keyClick(report, Qt::Key_Tab);
    ASSERT_EQ(Focus(), header);
    EXPECT_EQ(header->accessibleName(), "Ordenar por columna: Archivo.");
    // The column in hand is framed while the headers have the focus.
    const auto framed = [header](int column) {
        const QImage image = header->grab().toImage();
        const QColor highlight = header->palette().color(QPalette::Highlight);
        int found = 0;
        for (int x = header->sectionViewportPosition(column);
             x < header->sectionViewportPosition(column) + header->sectionSize(column); ++x)
            for (int y = 0; y < image.height(); ++y)
                found += image.pixelColor(x, y) == highlight;
        return found > header->sectionSize(column);
    };
    EXPECT_TRUE(framed(0));
    EXPECT_FALSE(framed(1));

    struct Step {
        std::vector<Qt::Key> move;
        Qt::Key press;
        Qt::KeyboardModifiers modifiers;
        int column;
        std::vector<std::string> names;
    };
    const std::vector<Step> steps = {
        {{}, Qt::Key_Space, Qt::NoModifier, 0, {"a.txt", "b.txt", "c.txt"}},
        {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right},
         Qt::Key_Return,
         Qt::NoModifier,
         2,
         {"c.txt", "b.txt", "a.txt"}}, // as text: "1.000 Bytes" < "10 Bytes" < "9 Bytes"
        {{Qt::Key_Left}, Qt::Key_Enter, Qt::KeypadModifier, 1, {"b.txt", "c.txt", "a.txt"}},
        {{Qt::Key_End, Qt::Key_Home},
         Qt::Key_Space,
         Qt::NoModifier,
         0,
         {"a.txt", "b.txt", "c.txt"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.column);
        for (Qt::Key key : step.move)
            QTest::keyClick(header, key);
        QTest::keyClick(header, step.press, step.modifiers);
        EXPECT_EQ(clicks.last().at(0).toInt(), step.column);
        EXPECT_EQ(SortColumn.load(), step.column);
        EXPECT_EQ(Names(Rows(form)), step.names);
        EXPECT_EQ(Focus(), header);
    }
    // Keys the headers do not use move nothing behind them.
    const QModelIndex current = report->currentIndex();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Up, Qt::Key_PageDown})
        QTest::keyClick(header, key);
    EXPECT_EQ(report->currentIndex(), current);
    EXPECT_EQ(Focus(), header);
    // Down goes back to the rows; Tab from the headers goes on to the view
    // choices.
    QTest::keyClick(header, Qt::Key_Down);
    EXPECT_EQ(Focus(), report);
    EXPECT_FALSE(framed(0));
    QTest::keyClick(report, Qt::Key_Tab);
    QTest::keyClick(header, Qt::Key_Tab);
    EXPECT_EQ(Focus(), form.RadioButton1);

    // In the other views there are no headers to visit.
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    form.ListView1->ListView()->setFocus();
    QTest::keyClick(form.ListView1->ListView(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), form.RadioButton2);
}

TEST_F(KeyboardTest, WhenASearchEndsTheFocusIsBackOnBuscar) {
    tree.File("a.txt", 10);
    Prepare(form, tree.Path(), "*");
    enum class End { ByItself, Escape, StopClicked };
    for (End end : {End::ByItself, End::Escape, End::StopClicked}) {
        SCOPED_TRACE(static_cast<int>(end));
        ASSERT_TRUE(WaitIdle());
        auto held = std::make_unique<HeldWorkerStart>();
        QSignalSpy finished(&form, &TForm3::RunFinished);
        form.Button1->setFocus();
        QTest::keyClick(form.Button1, Qt::Key_Space);
        ASSERT_TRUE(held->WaitReached());
        EXPECT_EQ(Focus(), form.Button2) << "the stop button holds it meanwhile";
        if (end == End::Escape) QTest::keyClick(form.Button2, Qt::Key_Escape);
        if (end == End::StopClicked) QTest::mouseClick(form.Button2, Qt::LeftButton);
        held->Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
        ExpectIdle(form);
        EXPECT_EQ(Focus(), form.Button1);
        ASSERT_TRUE(WaitIdle());
    }

    // With the mouse on "Buscar" too, and never the drive picker.
    QSignalSpy finished(&form, &TForm3::RunFinished);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    EXPECT_EQ(Focus(), form.Button1);

    // Focus somewhere else stays there.
    form.Edit1->setFocus();
    finished.clear();
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    EXPECT_EQ(Focus(), form.Edit1);
}

// WCAG 2's contrast ratio, from its definition.
double ContrastRatio(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

enum Edge : unsigned { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8, kAllEdges = 15 };

// Whether `rect` of `widget` as painted is outlined on `edges`: at every
// pixel along each edge, one of the two outermost lines inside the rect
// stands out (3:1, WCAG's least for a focus indicator) from the line just
// inside them. A style's faint focus tint does not; neither does an item's
// own background, icon or text.
bool Outlined(QWidget* widget, QRect rect, unsigned edges) {
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect r = QRect(rect.topLeft() * ratio, rect.size() * ratio).intersected(image.rect());
    if (r.width() < 8 || r.height() < 8) return false;
    // Walks one edge: `at(along, depth)` is a pixel `depth` lines in.
    const auto edgeStandsOut = [&](int length, const std::function<QPoint(int, int)>& at) {
        for (int i = 2; i < length - 2; ++i) {
            const QColor inside = image.pixelColor(at(i, 2));
            if (std::max(ContrastRatio(image.pixelColor(at(i, 0)), inside),
                         ContrastRatio(image.pixelColor(at(i, 1)), inside)) < 3.0)
                return false;
        }
        return true;
    };
    if ((edges & kTop) &&
        !edgeStandsOut(r.width(), [&](int i, int d) { return QPoint(r.left() + i, r.top() + d); }))
        return false;
    if ((edges & kBottom) && !edgeStandsOut(r.width(), [&](int i, int d) {
            return QPoint(r.left() + i, r.bottom() - d);
        }))
        return false;
    if ((edges & kLeft) &&
        !edgeStandsOut(r.height(), [&](int i, int d) { return QPoint(r.left() + d, r.top() + i); }))
        return false;
    if ((edges & kRight) && !edgeStandsOut(r.height(), [&](int i, int d) {
            return QPoint(r.right() - d, r.top() + i);
        }))
        return false;
    return true;
}

TEST_F(KeyboardTest, TheListsOutlineWhereTheFocusIsWhileTheyHoldIt) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/d.txt"})
        tree.File(name, 10);
    Prepare(form, tree.Path(), "*");
    ASSERT_TRUE(Search(form));
    const auto focusOn = [&](QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return widget->hasFocus(); });
    };

    // The folder list: its current folder, seen from its middle on (its
    // left end lies past the indent of the folder's depth, and a long name
    // runs on past the list's right edge).
    QListWidget* folders = form.DirectoryListBox1;
    ASSERT_TRUE(folders->currentIndex().isValid());
    const auto currentFolder = [&] {
        QRect r = folders->visualRect(folders->currentIndex());
        r.setLeft(r.center().x());
        return r;
    };
    ASSERT_TRUE(focusOn(folders));
    EXPECT_TRUE(Outlined(folders->viewport(), currentFolder(), kTop | kBottom));
    ASSERT_TRUE(focusOn(form.Edit1));
    EXPECT_FALSE(Outlined(folders->viewport(), currentFolder(), kTop | kBottom));
    ASSERT_TRUE(focusOn(folders));
    QTest::keyClick(folders, Qt::Key_Down); // to "sub", whose name is short
    ASSERT_EQ(folders->currentItem()->text(), "sub");
    EXPECT_TRUE(Outlined(folders->viewport(), currentFolder(), kTop | kBottom | kRight))
        << "the outline follows the current folder";

    // The result list, in every view: the current row, selected or not.
    const ResultModel& m = *form.Results();
    for (QRadioButton* style : {form.RadioButton1, form.RadioButton2, form.RadioButton3}) {
        SCOPED_TRACE(style->text().toStdString());
        QTest::mouseClick(style, Qt::LeftButton);
        QAbstractItemView* view = form.ListView1->ActiveView();
        const auto currentRow = [&] {
            const QModelIndex current = view->currentIndex();
            if (view != form.ListView1->ReportView()) return view->visualRect(current);
            // The whole row, all its cells.
            return view->visualRect(current).united(
                view->visualRect(m.index(current.row(), ResultModel::SizeColumn)));
        };
        ASSERT_TRUE(focusOn(view));
        view->setCurrentIndex(m.index(1, 0));
        EXPECT_TRUE(Outlined(view->viewport(), currentRow(), kAllEdges));
        view->selectionModel()->clearSelection();
        EXPECT_TRUE(Outlined(view->viewport(), currentRow(), kAllEdges)) << "not selected";
        QTest::keyClick(view, Qt::Key_Home);
        ASSERT_EQ(view->currentIndex().row(), 0);
        EXPECT_TRUE(Outlined(view->viewport(), currentRow(), kAllEdges)) << "moved";
        ASSERT_TRUE(focusOn(form.Edit1));
        EXPECT_FALSE(Outlined(view->viewport(), currentRow(), kAllEdges));
    }

    // With no rows, the list itself.
    form.Results()->Clear();
    QAbstractItemView* view = form.ListView1->ActiveView();
    ASSERT_TRUE(focusOn(view));
    EXPECT_TRUE(Outlined(view->viewport(), view->viewport()->rect(), kAllEdges));
    ASSERT_TRUE(focusOn(form.Edit1));
    EXPECT_FALSE(Outlined(view->viewport(), view->viewport()->rect(), kAllEdges));
}

} // namespace
