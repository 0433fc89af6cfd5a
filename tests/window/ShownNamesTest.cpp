// Names as the window draws them: a name never draws like another, a
// folder's slashes and components stay where they belong, the marks have a
// colour of their own, and the tooltips tell apart what draws alike. Checked
// on the painted pixels of the real window (offscreen).
#include "support/TestSupport.h"
#include "support/WindowSupport.h"

#include "platform/text/Utf8.h"
#include "platform/widgets/ShownItem.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TListView.h"
#include "results/ResultModel.h"
#include "window/Unit3.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TempTree;

// The cells of the real window, fed rows directly: the names and folders
// need not exist, and nothing else moves the rows.
class ShownNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.resize(700, 382);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Wide enough that no text is cut short.
        form.ListView1->SetColumnWidth(ResultModel::NameColumn, 150);
        form.ListView1->SetColumnWidth(ResultModel::FolderColumn, 300);
    }

    // Appends one row per (name, folder) pair and returns the first new row.
    int Add(const std::vector<std::pair<std::string, std::string>>& rows) {
        ResultModel& m = *form.Results();
        const int first = m.rowCount();
        NameArena names;
        std::vector<std::string> folders;
        std::vector<ResultRow> batch;
        for (const auto& [name, folder] : rows) {
            ResultRow r;
            r.name = names.Store(name);
            r.nameLength = static_cast<std::uint32_t>(name.size());
            r.folder = static_cast<std::uint32_t>(folders.size());
            r.flags = ResultRow::kHasFolder;
            folders.push_back(folder);
            batch.push_back(r);
        }
        m.AppendRows(batch.data(), batch.size(), std::move(folders), std::move(names));
        return first;
    }

    QTableView* Report() const { return form.ListView1->ReportView(); }

    // The cell as painted, at the screen's own pixels.
    QImage Cell(int row, int column) const {
        Report()->viewport()->update();
        QApplication::processEvents();
        const QImage shot = Report()->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QRect cell = Report()->visualRect(form.Results()->index(row, column));
        const QRect at(cell.topLeft() * ratio, cell.size() * ratio);
        return shot.copy(at).convertToFormat(QImage::Format_RGB32);
    }

    TForm3 form;
};

// The image without its left `from` columns: the name cell's text, past its
// icon.
QImage From(const QImage& image, int from) {
    return image.copy(from, 0, image.width() - from, image.height());
}

// How far `c` is from `target`, channel by channel.
int Distance(QRgb c, const QColor& target) {
    return std::abs(qRed(c) - target.red()) + std::abs(qGreen(c) - target.green()) +
           std::abs(qBlue(c) - target.blue());
}

// Pixels within `tolerance` of `colour` (the glyphs' cores; their edges are
// blended with the background).
int CountNear(const QImage& image, const QColor& colour, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Distance(image.pixel(x, y), colour) <= tolerance) ++count;
    return count;
}

// Pixels of glyphs drawn in `colour` over `background`: at the glyphs'
// edges the two are blended, so a pixel counts when it lies on the way from
// the background to the colour (at least a third of the way), and not on
// the way to any other colour.
int CountTinted(const QImage& image, const QColor& background, const QColor& colour) {
    // Far enough from the way to the text's colours (black, blue, near
    // white), near enough for the rounding of a blend.
    constexpr double kOffTint = 12;
    const double dr = colour.red() - background.red();
    const double dg = colour.green() - background.green();
    const double db = colour.blue() - background.blue();
    const double length2 = dr * dr + dg * dg + db * db;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double pr = qRed(p) - background.red();
            const double pg = qGreen(p) - background.green();
            const double pb = qBlue(p) - background.blue();
            const double along = (pr * dr + pg * dg + pb * db) / length2;
            const double off =
                std::abs(pr - along * dr) + std::abs(pg - along * dg) + std::abs(pb - along * db);
            if (along >= 1.0 / 3 && off <= kOffTint) ++count;
        }
    }
    return count;
}

// The first column where two images of one size differ; -1 when none.
int FirstDifference(const QImage& a, const QImage& b) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) return x;
    return -1;
}

// The last column holding anything but `background`; -1 when none.
int LastInk(const QImage& image, QRgb background) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) return x;
    return -1;
}

TEST_F(ShownNamesTest, ANameWithAnOverrideNoLongerDrawsLikeTheNameItSpoofs) {
    const std::string spoof = "factura\u202Efdp.sh";
    const std::string plain = "facturahs.pdf";
    const int row = Add({{spoof, "/datos/"}, {plain, "/datos/"}, {"factura", "/datos/"}});
    // Past the icon: the two names have icons of their own types.
    const int textStart = Report()->iconSize().width() + 8;
    const QImage spoofed = From(Cell(row, ResultModel::NameColumn), textStart);
    const QImage real = From(Cell(row + 1, ResultModel::NameColumn), textStart);
    EXPECT_NE(spoofed, real) << "the override drew the name as another";
    // What comes before the mark is drawn where the style draws it.
    const QImage before = From(Cell(row + 2, ResultModel::NameColumn), textStart);
    const int end = LastInk(before, Report()->palette().color(QPalette::Base).rgb());
    ASSERT_GT(end, 2);
    EXPECT_EQ(spoofed.copy(0, 0, end - 1, spoofed.height()),
              before.copy(0, 0, end - 1, before.height()));
    // The mark shows in a colour of its own; plain names have none of it.
    const QColor base = Report()->palette().color(QPalette::Base);
    const QColor mark = platform::MarkColour(base);
    EXPECT_GT(CountTinted(spoofed, base, mark), 20);
    EXPECT_EQ(CountTinted(real, base, mark), 0);
}

TEST_F(ShownNamesTest, AFolderWithAnOverrideKeepsItsSlashAtTheEnd) {
    // The same folder text without and with its closing "/": the slash may
    // only add ink after everything else.
    const std::string folder = "/datos/carpeta\u202Etxt.exe";
    const int row = Add({{"a.txt", folder}, {"a.txt", folder + "/"}});
    const QImage without = Cell(row, ResultModel::FolderColumn);
    const QImage with = Cell(row + 1, ResultModel::FolderColumn);
    const QRgb base = Report()->palette().color(QPalette::Base).rgb();
    const int end = LastInk(without, base);
    ASSERT_GT(end, 0);
    const int changed = FirstDifference(without, with);
    ASSERT_GE(changed, 0) << "the slash drew nothing";
    EXPECT_GT(changed, end) << "the slash moved into the middle of the folder";
}

TEST_F(ShownNamesTest, RightToLeftComponentsKeepTheirOrderInAFolder) {
    // Hebrew folder names, each changed in turn: a change to the first must
    // show left of a change to the second, as their order in the path.
    const std::string first = "\u05E9\u05DC\u05D5\u05DD";   // שלום
    const std::string first2 = "\u05D0\u05D1\u05D2\u05D3";  // אבגד
    const std::string second = "\u05E2\u05D5\u05DC\u05DD";  // עולם
    const std::string second2 = "\u05D4\u05D5\u05D6\u05D7"; // הוזח
    const int row = Add({{"a.txt", "/datos/" + first + "/" + second + "/"},
                         {"a.txt", "/datos/" + first2 + "/" + second + "/"},
                         {"a.txt", "/datos/" + first + "/" + second2 + "/"}});
    const QImage path = Cell(row, ResultModel::FolderColumn);
    const int firstAt = FirstDifference(path, Cell(row + 1, ResultModel::FolderColumn));
    const int secondAt = FirstDifference(path, Cell(row + 2, ResultModel::FolderColumn));
    ASSERT_GE(firstAt, 0);
    ASSERT_GE(secondAt, 0);
    EXPECT_LT(firstAt, secondAt) << "the second folder is drawn before the first";
}

TEST_F(ShownNamesTest, TheFocusedRowKeepsItsHighlightAndItsMarksTheirColour) {
    const int row = Add({{"a.txt", "/datos/carpeta\u202Etxt.exe/"}});
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Report()->setFocus();
    form.ListView1->Selection()->setCurrentIndex(form.Results()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Report()->hasFocus(); }));
    const QImage folder = Cell(row, ResultModel::FolderColumn);
    const QColor yellow(255, 255, 0);
    const QColor blue(0, 0, 255);
    EXPECT_GT(CountNear(folder, yellow, 30), folder.width() * folder.height() / 2);
    EXPECT_GT(CountNear(folder, blue, 60), 10) << "the folder's own text is no longer blue";
    EXPECT_GT(CountTinted(folder, yellow, platform::MarkColour(yellow)), 20);
}

TEST_F(ShownNamesTest, MarksStayReadableOnADarkList) {
    QPalette dark = Report()->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Base, QColor(0x23, 0x26, 0x29));
        dark.setColor(group, QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    }
    Report()->setPalette(dark);
    const int row = Add({{"foto\u200B.jpg", "/datos/"}, {"foto.jpg", "/datos/"}});
    const QColor background(0x23, 0x26, 0x29);
    const QColor mark = platform::MarkColour(background);
    EXPECT_NE(mark, platform::MarkColour(Qt::white));
    EXPECT_GT(CountTinted(Cell(row, ResultModel::NameColumn), background, mark), 20);
    EXPECT_EQ(CountTinted(Cell(row + 1, ResultModel::NameColumn), background, mark), 0);
}

TEST_F(ShownNamesTest, EveryViewDrawsTheMarksInTheirColour) {
    const int row =
        Add({{"foto\u200B.jpg", "/datos/"},
             {"una foto de las vacaciones de verano\u200B en la playa.jpg", "/datos/"}});
    const QColor base = Report()->palette().color(QPalette::Base);
    const QColor mark = platform::MarkColour(base);
    for (QRadioButton* style : {form.RadioButton2, form.RadioButton3}) {
        SCOPED_TRACE(style->text().toStdString());
        style->click();
        QAbstractItemView* view = form.ListView1->ActiveView();
        // A long name cut short in a list cell may lose its mark with the
        // rest of it; in an icon cell it wraps.
        for (const int r :
             style == form.RadioButton2 ? std::vector<int>{row} : std::vector<int>{row, row + 1}) {
            view->viewport()->update();
            QApplication::processEvents();
            const QImage shot = view->viewport()->grab().toImage();
            const QRect cell = view->visualRect(form.Results()->index(r, 0));
            const qreal ratio = shot.devicePixelRatio();
            const QImage image = shot.copy(QRect(cell.topLeft() * ratio, cell.size() * ratio))
                                     .convertToFormat(QImage::Format_RGB32);
            EXPECT_GT(CountTinted(image, base, mark), 10) << "row " << r;
        }
    }
}

TEST(MarkColour, StandsOutOnLightDarkAndHighlightedBackgrounds) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    struct Case {
        QColor background;
        double least;
    };
    for (const Case& c :
         {Case{Qt::white, 4.5}, Case{QColor(255, 255, 0), 4.5}, Case{QColor(0xEF, 0xEF, 0xEF), 4.5},
          Case{QColor(0x23, 0x26, 0x29), 4.5}, Case{Qt::black, 4.5},
          Case{QColor(0x30, 0x8C, 0xC6), 2.5}, Case{QColor(0x35, 0x84, 0xE4), 2.5}}) {
        SCOPED_TRACE(c.background.name().toStdString());
        EXPECT_GE(contrast(platform::MarkColour(c.background), c.background), c.least);
    }
}

TEST_F(ShownNamesTest, TooltipsTellApartNamesThatDrawAlike) {
    const std::string nfc = "a\u00F1o.txt";
    const std::string nfd = "an\u0303o.txt";
    const int row = Add({{nfc, "/datos/"},
                         {nfd, "/datos/n\u0303/"},
                         {"factura\u202Efdp.sh", "/datos/"},
                         {"<b>x</b>\u200B", "/datos/"}});
    const ResultModel& m = *form.Results();
    const auto tip = [&](int r, int column) {
        return m.data(m.index(r, column), Qt::ToolTipRole).toString();
    };
    // The two draw alike: the NFD name is shown as it is.
    EXPECT_EQ(m.data(m.index(row, 0), Qt::DisplayRole).toString(),
              m.data(m.index(row + 1, 0), Qt::DisplayRole)
                  .toString()
                  .normalized(QString::NormalizationForm_C));
    EXPECT_TRUE(tip(row, 0).isEmpty()) << "an ordinary name needs no tooltip";
    EXPECT_TRUE(tip(row, 1).isEmpty());
    EXPECT_TRUE(tip(row + 1, 0).contains(QStringLiteral("an⟨U+0303⟩o.txt")))
        << tip(row + 1, 0).toStdString();
    EXPECT_TRUE(tip(row + 1, 1).contains(QStringLiteral("/datos/n⟨U+0303⟩/")));
    EXPECT_TRUE(tip(row + 2, 0).contains(QStringLiteral("factura⟨U+202E⟩fdp.sh")));
    // Markup in a name is read as typed there too.
    EXPECT_TRUE(tip(row + 3, 0).contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")))
        << tip(row + 3, 0).toStdString();

    // The view shows it where the pointer rests.
    const QRect cell = Report()->visualRect(m.index(row + 1, 0));
    QHelpEvent help(QEvent::ToolTip, cell.center(),
                    Report()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(Report()->viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("U+0303")))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
}

TEST_F(ShownNamesTest, TheCaptionEditorGetsTheNameItselfAndAnUnchangedEditKeepsItsBytes) {
    const std::string spoof = "factura\u202Efdp.sh";
    const std::string invalid = "caf\xE9.txt";
    const int row = Add({{spoof, "/datos/"}, {invalid, "/datos/"}});
    ResultModel& m = *form.Results();
    EXPECT_EQ(m.data(m.index(row, 0), Qt::EditRole).toString(), QString::fromUtf8(spoof));
    EXPECT_EQ(m.data(m.index(row, 0), Qt::DisplayRole).toString(),
              QStringLiteral("factura⟨U+202E⟩fdp.sh"));
    for (const int r : {row, row + 1}) {
        const QVariant asEdited = m.data(m.index(r, 0), Qt::EditRole);
        ASSERT_TRUE(m.setData(m.index(r, 0), asEdited, Qt::EditRole));
        EXPECT_FALSE(m.Row(r).flags & ResultRow::kEdited);
    }
    EXPECT_EQ(m.FullPath(row), "/datos/" + spoof);
    EXPECT_EQ(m.FullPath(row + 1), "/datos/" + invalid);
    // A caption typed with an override is shown with its mark.
    ASSERT_TRUE(m.setData(m.index(row + 1, 0), QString::fromUtf8("x\u202Eab"), Qt::EditRole));
    EXPECT_EQ(m.data(m.index(row + 1, 0), Qt::DisplayRole).toString(),
              QStringLiteral("x⟨U+202E⟩ab"));
}

TEST(ShownNames, TheStatusLineAndTheFolderListShowMarks) {
    TempTree tree;
    const std::string folder = "carpeta\u202Etxt.exe";
    tree.File(folder + "/uno.txt");
    TForm3 form;
    form.show();
    testsupport::Prepare(form, tree / folder, QStringLiteral("*.*"));
    const QString shownFolder = QStringLiteral("carpeta⟨U+202E⟩txt.exe");
    bool listed = false;
    for (int i = 0; i < form.DirectoryListBox1->count(); ++i)
        listed = listed || form.DirectoryListBox1->item(i)->text() == shownFolder;
    EXPECT_TRUE(listed) << "the folder list does not show the folder with its mark";
    ASSERT_TRUE(testsupport::Search(form));
    EXPECT_TRUE(form.Label4->text().endsWith(shownFolder + QStringLiteral("/uno.txt")))
        << form.Label4->text().toStdString();
    EXPECT_FALSE(form.Label4->text().contains(QChar(0x202E)));
}

} // namespace
