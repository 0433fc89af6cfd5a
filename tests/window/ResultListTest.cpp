// The result list: sorting by a clicked header, icons from the name alone,
// the focused-row highlight, caption editing and selecting by hovering.
#include "support/TestSupport.h"
#include "support/WindowSupport.h"

#include "platform/text/TextCompare.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView.h"
#include "results/ResultModel.h"
#include "results/ResultSort.h"
#include "window/Unit3.h"

#include <QApplication>
#include <QPalette>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTableView>

#include <unistd.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <set>

namespace {

using testsupport::Names;
using testsupport::Rows;
using testsupport::TempTree;

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Clicks a column header of the report view.
void ClickHeader(TForm3& form, int column) {
    QHeaderView* header = form.ListView1->ReportView()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

class ResultListTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.resize(700, 382);
        form.show();
    }
    void Fill(const QString& mask = QStringLiteral("*.*")) {
        testsupport::Prepare(form, tree.Path(), mask);
        ASSERT_TRUE(testsupport::Search(form));
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int r = 0; r < form.Results()->rowCount(); ++r)
            out.push_back(form.Results()->Caption(r).toStdString());
        return out;
    }
    void ExpectSortedByCompare() {
        for (int r = 0; r + 1 < form.Results()->rowCount(); ++r)
            EXPECT_LE(form.ListView1Compare(r, r + 1), 0) << "rows " << r << " and " << r + 1;
    }

    TempTree tree;
    TForm3 form;
};

TEST_F(ResultListTest, HeaderClicksSortAscendingAsText) {
    tree.File("y/B.txt", 1000);
    tree.File("x/c.txt", 999);
    tree.File("a.txt", 0);
    tree.Symlink("nowhere", "z/d.txt"); // dangling: no size cell
    Fill();
    ASSERT_EQ(form.Results()->rowCount(), 4);
    const auto rows = Rows(form);
    const auto dangling =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "d.txt"; });
    ASSERT_NE(dangling, rows.end());
    ASSERT_FALSE(dangling->size.has_value());
    form.ListView1->Selection()->setCurrentIndex(form.Results()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    const std::string selected = form.Results()->Caption(1).toStdString();

    struct Case {
        int column;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {0, {"a.txt", "B.txt", "c.txt", "d.txt"}},
        {2, {"d.txt", "a.txt", "B.txt", "c.txt"}}, // "", " Bytes", "1?000 Bytes", "999 Bytes"
        {1, {"a.txt", "c.txt", "B.txt", "d.txt"}}, // root, x/, y/, z/
        {1, {"a.txt", "c.txt", "B.txt", "d.txt"}}, // again: still ascending
        {0, {"a.txt", "B.txt", "c.txt", "d.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        ClickHeader(form, c.column);
        EXPECT_EQ(SortColumn.load(), c.column);
        EXPECT_EQ(Captions(), c.order);
        ExpectSortedByCompare();
        // The selection stays on its row wherever the row went.
        const int row = form.ListView1->Selected();
        ASSERT_GE(row, 0);
        EXPECT_EQ(form.Results()->Caption(row).toStdString(), selected);
    }
    EXPECT_FALSE(form.ListView1->ReportView()->horizontalHeader()->isSortIndicatorShown());

    // Rows that arrive after a sort go to the end.
    NameArena names;
    ResultRow late;
    late.name = names.Store("0.txt");
    late.nameLength = 5;
    late.flags = ResultRow::kHasFolder;
    form.Results()->AppendRows(&late, 1, {tree.Path() + "/"}, std::move(names));
    EXPECT_EQ(Captions().back(), "0.txt");
}

// Long shared prefixes, equal texts, lengths around the 8-byte keys, texts
// that tie over two keys and more, bytes on either side of the letters and
// above ASCII, folders stored more than once, missing cells: the fast sort
// must give exactly the stable order of a plain sort by ListView1Compare
// (rows told apart by their own name's address, so equal texts out of row
// order show), and the selection and current row must follow their rows.
TEST_F(ResultListTest, FastSortEqualsAStableSortByTheCompare) {
    std::mt19937 random(7);
    const std::vector<std::string> stems = {"a",
                                            "A",
                                            "abcdefg",
                                            "abcdefgh",
                                            "ABCDEFGHI",
                                            "abcdefgh_abcdefgh",
                                            "abcdefgh_abcdefgH",
                                            "abcdefgh_abcdefgh_abcdefgh",
                                            "ABCDEFGH_ABCDEFGH_ABCDEFG",
                                            "_x",
                                            "`x",
                                            "{x",
                                            "@x",
                                            "\xc3\xa1rbol",
                                            "\xe1rbol", // not UTF-8; 0xe1 is 'a' with the top bit
                                            "\xff\xfe",
                                            "Zeta",
                                            "zeta"};
    const std::vector<std::string> folders = {"/t/", "/t/a/", "/t/A/", "/t/abcdefgh/x/",
                                              "/t/abcdefgh/y/"};
    NameArena names;
    std::vector<ResultRow> rows;
    std::vector<std::string> folderTable;
    for (int i = 0; i < 3000; ++i) {
        std::string name = stems[random() % stems.size()];
        if (random() % 2) name += std::to_string(random() % 20);
        if (random() % 2) name += ".txt";
        ResultRow r;
        r.name = names.Store(name);
        r.nameLength = static_cast<std::uint32_t>(name.size());
        if (random() % 10) {
            r.flags = ResultRow::kHasFolder;
            // Each folder text lands in the table many times, as batches store it.
            folderTable.push_back(folders[random() % folders.size()]);
            r.folder = static_cast<std::uint32_t>(folderTable.size() - 1);
        }
        if (random() % 5) {
            r.flags |= ResultRow::kHasSize;
            const std::int32_t sizes[] = {0, 9, 10, 999, 1000, 1001, 123456, 2147483647, -1};
            r.size = sizes[random() % 9];
        }
        rows.push_back(r);
    }
    ResultModel& model = *form.Results();
    model.AppendRows(rows.data(), rows.size(), std::move(folderTable), std::move(names));
    // An edited caption sorts by its new text.
    ASSERT_TRUE(model.setData(model.index(5, 0), QStringLiteral("aaa"), Qt::EditRole));

    const auto identity = [&model](int row) { return model.Row(row).name; };
    QItemSelectionModel* selection = form.ListView1->Selection();
    for (int column : {0, 1, 2, 0, 1}) {
        SCOPED_TRACE(column);
        // The expected order: a stable sort of the current rows by the compare.
        SortColumn.store(column);
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return form.ListView1Compare(a, b) < 0; });
        std::vector<const char*> expected;
        expected.reserve(order.size());
        for (int r : order)
            expected.push_back(identity(r));
        const std::set<int> selectedRows = {0, 3, 100, 2999};
        std::set<const char*> selected;
        selection->clearSelection();
        for (int r : selectedRows) {
            selection->select(model.index(r, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selected.insert(identity(r));
        }
        selection->setCurrentIndex(model.index(42, 0), QItemSelectionModel::NoUpdate);
        const char* current = identity(42);

        form.ListView1ColumnClick(column);

        std::vector<const char*> actual;
        actual.reserve(order.size());
        for (int r = 0; r < model.rowCount(); ++r)
            actual.push_back(identity(r));
        EXPECT_TRUE(actual == expected);
        std::set<const char*> selectedAfter;
        for (const QModelIndex& index : selection->selectedRows())
            selectedAfter.insert(identity(index.row()));
        EXPECT_EQ(selectedAfter, selected);
        EXPECT_EQ(identity(selection->currentIndex().row()), current);
    }
}

// Names of eight bytes or less fit one sort key whole: the keys alone order
// them, and names with equal keys are equal texts, left in row order.
TEST_F(ResultListTest, NamesThatFitOneKeySortByTheirKeysAlone) {
    const std::vector<std::string> stems = {"abcdefgi", "abcdefgh", "abcdefg",  "ABCDEFGH", "a",
                                            "abcdefgH", "A",        "abcdefg_", "abcdefgI", "b"};
    NameArena names;
    std::vector<ResultRow> rows;
    std::vector<std::string> texts;
    // Each name several times, so that order among equal texts shows.
    for (int copy = 0; copy < 4; ++copy) {
        for (const std::string& stem : stems) {
            ResultRow r;
            r.name = names.Store(stem);
            r.nameLength = static_cast<std::uint32_t>(stem.size());
            r.flags = ResultRow::kHasFolder;
            rows.push_back(r);
            texts.push_back(stem);
        }
    }
    form.Results()->AppendRows(rows.data(), rows.size(), {"/t/"}, std::move(names));
    std::vector<std::uint32_t> expected(rows.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t x, std::uint32_t y) {
        return platform::CompareText(texts[x], texts[y]) < 0;
    });
    const auto order = SortOrder(*form.Results(), ResultModel::NameColumn);
    EXPECT_EQ(std::vector<std::uint32_t>(order.begin(), order.end()), expected);
    // What that order is: a and A, abcdefg, the three spellings of abcdefgh,
    // abcdefgi and abcdefgI (folded alike), abcdefg_ ('_' is above the
    // letters), then b.
    std::vector<std::string> firstOfEach;
    for (std::uint32_t row : order)
        if (firstOfEach.empty() || platform::CompareText(firstOfEach.back(), texts[row]) != 0)
            firstOfEach.push_back(texts[row]);
    EXPECT_EQ(firstOfEach,
              (std::vector<std::string>{"a", "abcdefg", "abcdefgh", "abcdefgi", "abcdefg_", "b"}));
}

// Many rows arrive batch after batch: in every view the last row is in
// sight as soon as each batch is applied, before the event loop turns again.
TEST_F(ResultListTest, TheLastRowComesIntoViewAtEveryBatchInEveryView) {
    constexpr int kBatches = 3;
    constexpr std::size_t kRowsPerBatch = 30000;
    for (auto style : {platform::TViewStyle::vsList, platform::TViewStyle::vsIcon,
                       platform::TViewStyle::vsReport}) {
        SCOPED_TRACE(static_cast<int>(style));
        form.Results()->Clear();
        form.ListView1->SetViewStyle(style);
        QApplication::processEvents();
        QAbstractItemView* view = form.ListView1->ActiveView();
        for (int batch = 0; batch < kBatches; ++batch) {
            NameArena names;
            std::vector<ResultRow> rows(kRowsPerBatch);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::string name = "f" + std::to_string(batch) + "_" + std::to_string(i);
                rows[i].name = names.Store(name);
                rows[i].nameLength = static_cast<std::uint32_t>(name.size());
                rows[i].flags = ResultRow::kHasFolder;
            }
            form.Results()->AppendRows(rows.data(), rows.size(), {"/t/"}, std::move(names));
            form.ListView1->ScrollToLastRow();
            const QModelIndex last = form.Results()->index(form.Results()->rowCount() - 1, 0);
            EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(last)))
                << "batch " << batch;
            EXPECT_EQ(view->indexAt(view->visualRect(last).center()), last) << "batch " << batch;
        }
    }
}

// In list view the rows run down the columns, in icon view across the
// lines: the arrow keys move to the neighbouring cell on screen, a click
// beside the cells lets go of the selection, and the last row's cell holds
// the last row.
TEST_F(ResultListTest, ArrowKeysAndClicksFollowTheCellsInListAndIconView) {
    constexpr std::size_t kRows = 500;
    NameArena names;
    std::vector<ResultRow> rows(kRows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string name = "n" + std::to_string(i);
        rows[i].name = names.Store(name);
        rows[i].nameLength = static_cast<std::uint32_t>(name.size());
    }
    form.Results()->AppendRows(rows.data(), rows.size(), {}, std::move(names));
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (auto style : {platform::TViewStyle::vsList, platform::TViewStyle::vsIcon}) {
        SCOPED_TRACE(static_cast<int>(style));
        form.ListView1->SetViewStyle(style);
        QAbstractItemView* view = form.ListView1->ActiveView();
        view->setFocus();
        const auto rectOf = [&](int row) {
            return view->visualRect(form.Results()->index(row, 0));
        };
        struct Step {
            Qt::Key key;
            int dx; // sign of the move on screen
            int dy;
        };
        for (const Step& step : {Step{Qt::Key_Down, 0, 1}, Step{Qt::Key_Right, 1, 0},
                                 Step{Qt::Key_Up, 0, -1}, Step{Qt::Key_Left, -1, 0}}) {
            const QRect before = rectOf(view->currentIndex().row());
            QTest::keyClick(view, step.key);
            const QRect after = rectOf(view->currentIndex().row());
            EXPECT_EQ(Sign(after.x() - before.x()), step.dx) << step.key;
            EXPECT_EQ(Sign(after.y() - before.y()), step.dy) << step.key;
            EXPECT_TRUE(view->viewport()->rect().intersects(after)) << step.key;
        }
        QTest::keyClick(view, Qt::Key_End);
        EXPECT_EQ(view->currentIndex().row(), static_cast<int>(kRows) - 1);
        const QRect last = rectOf(static_cast<int>(kRows) - 1);
        EXPECT_TRUE(view->viewport()->rect().contains(last));
        EXPECT_EQ(view->indexAt(last.center()).row(), static_cast<int>(kRows) - 1);
        EXPECT_EQ(form.ListView1->Selected(), static_cast<int>(kRows) - 1);
        // Just past the last cell's item, in the gap before the next cell.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(last.right() + 2, last.center().y()));
        EXPECT_EQ(form.ListView1->Selected(), -1);
        QTest::keyClick(view, Qt::Key_Home);
        EXPECT_EQ(view->currentIndex().row(), 0);
    }
}

TEST_F(ResultListTest, HeadersSortOnlyInReportView) {
    // A subfolder's rows come before its folder's own, whatever order the
    // file system lists names in: b.txt, then A.txt, the reverse of a sort.
    tree.File("sub/b.txt");
    tree.File("A.txt");
    Fill();
    const auto before = Captions();
    ASSERT_EQ(before, (std::vector<std::string>{"b.txt", "A.txt"})) << "a sort would change them";
    form.ListView1->SetViewStyle(platform::TViewStyle::vsList);
    // The report header is out of sight; even a click that reaches it is ignored.
    QHeaderView* header = form.ListView1->ReportView()->horizontalHeader();
    Q_EMIT header->sectionClicked(0);
    EXPECT_EQ(Captions(), before);
}

TEST_F(ResultListTest, IconsComeFromTheNameAlone) {
    tree.File("one.txt");
    tree.File("two.txt");
    tree.File("paper.pdf");
    tree.File("README");
    tree.File("locked.txt", 10, 0000);
    Fill();
    ASSERT_EQ(form.Results()->rowCount(), 5);
    const platform::TImageList* small = form.ListView1->SmallImages();
    const platform::TImageList* large = form.ListView1->LargeImages();
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->IconSize(), QSize(16, 16));
    EXPECT_EQ(large->IconSize(), QSize(32, 32));

    // The files go away: their icons come from the names alone.
    for (const char* name : {"one.txt", "two.txt", "paper.pdf", "README", "locked.txt"})
        ASSERT_EQ(::unlink((tree / name).c_str()), 0);
    std::map<std::string, int> index;
    for (int r = 0; r < form.Results()->rowCount(); ++r) {
        const std::string name = form.Results()->Caption(r).toStdString();
        SCOPED_TRACE(name);
        index[name] = form.lvwFilesGetImageIndex(r);
        EXPECT_FALSE(small->Icon(index[name]).isNull());
        EXPECT_FALSE(small->Icon(index[name]).pixmap(small->IconSize()).isNull());
        EXPECT_FALSE(large->Icon(index[name]).pixmap(large->IconSize()).isNull());
    }
    EXPECT_EQ(index["one.txt"], index["two.txt"]);
    EXPECT_EQ(index["one.txt"], index["locked.txt"]);
    EXPECT_NE(index["one.txt"], index["paper.pdf"]);
    EXPECT_NE(index["paper.pdf"], index["README"]);
}

// Yellow, allowing for the style's faint focus tint over the row.
bool IsYellow(QRgb c) {
    return qRed(c) >= 220 && qGreen(c) >= 220 && qBlue(c) <= 40;
}

TEST_F(ResultListTest, FocusedRowShowsFolderAndSizeOnYellow) {
    tree.File("a.txt", 5);
    tree.File("b.txt", 7);
    Fill();
    QTableView* report = form.ListView1->ReportView();
    form.ListView1->Selection()->setCurrentIndex(form.Results()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    const auto pixel = [&](int row, int column, bool nearLeft) {
        const QRect cell = report->visualRect(form.Results()->index(row, column));
        const QImage image = report->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QPoint at(nearLeft ? cell.left() + 3 : cell.right() - 3, cell.center().y());
        return image.pixel((at.toPointF() * ratio).toPoint());
    };

    // Without the focus, nothing is highlighted, not even the selection.
    const QRgb base = report->palette().color(QPalette::Base).rgb();
    EXPECT_EQ(pixel(1, 1, false), base);
    EXPECT_EQ(pixel(1, 0, false), base);

    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    report->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return report->hasFocus(); }));
    EXPECT_TRUE(IsYellow(pixel(1, 1, false)));
    EXPECT_TRUE(IsYellow(pixel(1, 2, true)));
    EXPECT_FALSE(IsYellow(pixel(1, 0, false))); // the name cell is never custom-drawn
    EXPECT_FALSE(IsYellow(pixel(0, 1, false)));
    EXPECT_FALSE(IsYellow(pixel(0, 2, true)));
}

// WCAG 2's contrast ratio, computed here on its own from the definition.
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

// Restores the application's palette when it goes.
class ScopedAppPalette {
public:
    explicit ScopedAppPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ScopedAppPalette() { QApplication::setPalette(saved_); }
    ScopedAppPalette(const ScopedAppPalette&) = delete;
    ScopedAppPalette& operator=(const ScopedAppPalette&) = delete;

private:
    QPalette saved_;
};

TEST(ResultListLook, FolderAndSizeTextIsReadableOnLightAndDarkLists) {
    struct Case {
        const char* what;
        QColor base;
        QColor text;
        std::optional<QColor> ink; // the colour the cells must be drawn in
    };
    const Case cases[] = {
        // A light list keeps black, even where the theme's text is not.
        {"light", QColor(255, 255, 255), QColor(0, 0, 128), QColor(Qt::black)},
        {"light grey", QColor(0xd0, 0xd0, 0xd0), QColor(0x20, 0x20, 0x20), QColor(Qt::black)},
        // A dark list (Adwaita's dark view) takes the theme's text colour.
        {"dark", QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec), QColor(0xee, 0xee, 0xec)},
        {"dark blue", QColor(0x10, 0x18, 0x40), QColor(0xff, 0xd0, 0x80), QColor(0xff, 0xd0, 0x80)},
        // A theme whose text is unreadable on its own list: still readable.
        {"dark, dim text", QColor(0x20, 0x20, 0x20), QColor(0x40, 0x40, 0x40), std::nullopt},
    };
    TempTree tree;
    tree.File("a.txt", 5);
    tree.File("b.txt", 123456);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPalette palette = QApplication::palette();
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, c.base);
            palette.setColor(group, QPalette::Text, c.text);
            palette.setColor(group, QPalette::WindowText, c.text);
        }
        const ScopedAppPalette themed(palette);
        TForm3 form;
        form.show();
        testsupport::Prepare(form, tree.Path(), QStringLiteral("*.txt"));
        ASSERT_TRUE(testsupport::Search(form));
        ASSERT_EQ(form.Results()->rowCount(), 2);
        QTableView* report = form.ListView1->ReportView();
        // Large letters, so the middle of every stroke is drawn in the full
        // colour whatever the smoothing of their edges.
        QFont big = report->font();
        big.setPixelSize(36);
        report->setFont(big);
        report->verticalHeader()->setDefaultSectionSize(44);
        report->horizontalHeader()->resizeSection(ResultModel::FolderColumn, 120);
        report->horizontalHeader()->resizeSection(ResultModel::SizeColumn, 200);
        // No row holds the focus: every row is drawn the ordinary way.
        ASSERT_FALSE(report->hasFocus());

        const QImage image = report->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        for (int row = 0; row < 2; ++row) {
            for (int column : {int(ResultModel::FolderColumn), int(ResultModel::SizeColumn)}) {
                SCOPED_TRACE(row * 10 + column);
                const QRect cell = report->visualRect(form.Results()->index(row, column));
                const QRect pixels =
                    QRect(cell.topLeft() * ratio, cell.size() * ratio).intersected(image.rect());
                // The background, and the pixel that stands out most from it.
                const QColor background = image.pixelColor(pixels.topLeft() + QPoint(1, 1));
                EXPECT_EQ(background, c.base);
                QColor ink = background;
                for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                    for (int x = pixels.left(); x <= pixels.right(); ++x)
                        if (ContrastRatio(image.pixelColor(x, y), background) >
                            ContrastRatio(ink, background))
                            ink = image.pixelColor(x, y);
                EXPECT_GE(ContrastRatio(ink, background), 4.5) << ink.name().toStdString();
                if (c.ink) {
                    EXPECT_EQ(ink.name(), c.ink->name());
                }
            }
        }
    }
}

TEST_F(ResultListTest, CaptionEditsChangeOnlyTheCaption) {
    tree.File("old.txt");
    Fill();
    QTableView* report = form.ListView1->ReportView();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    report->setFocus();
    report->setCurrentIndex(form.Results()->index(0, 0));

    const auto edit = [&](const QString& text) {
        QTest::keyClick(report, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor) return false;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits and closes on a queued call.
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == report; });
    };
    ASSERT_TRUE(edit(QStringLiteral("nuevo.txt")));
    EXPECT_EQ(form.Results()->Caption(0), QStringLiteral("nuevo.txt"));
    EXPECT_EQ(form.Results()->Row(0).NameBytes(), "old.txt");
    EXPECT_EQ(::access((tree / "old.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access((tree / "nuevo.txt").c_str(), F_OK), 0);

    // A caption must stay one file name.
    for (const QString& bad : {QString(), QStringLiteral("../x.txt")}) {
        ASSERT_TRUE(edit(bad.isEmpty() ? QString() : bad));
        EXPECT_EQ(form.Results()->Caption(0), QStringLiteral("nuevo.txt"));
    }
    // Nor may it hold a NUL, which no file name holds (and which the sort
    // takes for the end of a text).
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.txt");
    EXPECT_FALSE(form.Results()->setData(form.Results()->index(0, 0), withNul, Qt::EditRole));
    EXPECT_EQ(form.Results()->Caption(0), QStringLiteral("nuevo.txt"));
}

TEST_F(ResultListTest, ARestingPointerSelectsTheRowUnderIt) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.File(name);
    Fill();
    QTableView* report = form.ListView1->ReportView();
    ASSERT_EQ(form.ListView1->Selected(), -1);
    const QRect cell = report->visualRect(form.Results()->index(2, 0));
    QTest::mouseMove(report->viewport(), cell.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ListView1->Selected() == 2; }));
    EXPECT_EQ(report->currentIndex().row(), 2);
}

} // namespace
