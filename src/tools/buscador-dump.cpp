// Runs one whole search through the real window, shown offscreen, and prints
// the result rows in list order: caption, folder and size cell, tab-separated.
#include "platform/text/NumberFormat.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "results/ResultModel.h"
#include "search/SearchRun.h"
#include "search/SearchShared.h"
#include "tools/DumpFormat.h"
#include "tools/ToolOptions.h"
#include "window/Unit3.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kHeartbeatMs = 5;     // fine enough to see a stall of a few frames
constexpr int kVisibleStallMs = 50; // about where a frozen window starts to show

void Usage() {
    std::fputs("usage: buscador-dump [--larger-than N] [--ui-stats] [--view report|list|icon]\n"
               "                     [--sort COLUMN] [--helpers N] FOLDER MASK\n",
               stderr);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    std::string threshold;
    bool filter = false;
    bool uiStats = false;
    std::string view = "report";
    int sortColumn = -1;
    int helpers = kAutomaticHelpers;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--larger-than") {
            if (i + 1 >= argc) {
                Usage();
                return 2;
            }
            filter = true;
            threshold = argv[++i];
        } else if (arg == "--view") {
            if (i + 1 >= argc) {
                Usage();
                return 2;
            }
            view = argv[++i];
            if (view != "report" && view != "list" && view != "icon") {
                Usage();
                return 2;
            }
        } else if (arg == "--sort") {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) != 1 || argv[i + 1][0] < '0' ||
                argv[i + 1][0] > '2') {
                Usage();
                return 2;
            }
            sortColumn = argv[++i][0] - '0';
        } else if (arg == "--helpers") {
            // Threads that read sizes ahead of the walk (0: none); the
            // default has one per core beyond the walk's.
            const std::optional<int> count = TakeHelpersOption(argc, argv, i);
            if (!count) {
                Usage();
                return 2;
            }
            helpers = *count;
        } else if (arg == "--ui-stats") {
            uiStats = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
            std::fprintf(stderr, "buscador-dump: unknown option %s\n", argv[i]);
            Usage();
            return 2;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) {
        Usage();
        return 2;
    }

    QApplication app(argc, argv);
    platform::LoadThousandSeparator();
    platform::SetUpIconThemes();

    TForm3 form;
    form.SetReadAheadHelpers(helpers);
    form.show();
    form.DirectoryListBox1->SetDirectory(positional[0]);
    form.Edit1->setText(QString::fromUtf8(positional[1].c_str()));
    form.CheckBox1->setChecked(filter);
    form.CheckBox1Click();
    form.Edit2->setText(QString::fromUtf8(threshold.c_str()));
    if (view == "list") form.RadioButton2->click();
    if (view == "icon") form.RadioButton3->click();

    // Run the event loop, as the program would, until the search is over.
    QObject::connect(&form, &TForm3::RunFinished, &app, &QApplication::quit, Qt::QueuedConnection);
    // The longest the event loop went without running: what a user would
    // feel as a frozen window. Printed on standard error with --ui-stats.
    // Also how much of the run the loop spent late, and how often it was
    // late long enough to be seen.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    qint64 lateTotal = 0;
    int visibleStalls = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - lastTick;
        longestStall = std::max(longestStall, gap);
        lateTotal += std::max<qint64>(0, gap - kHeartbeatMs);
        if (gap > kVisibleStallMs) ++visibleStalls;
        lastTick = now;
    });
    clock.start();
    heartbeat.start(kHeartbeatMs);
    form.Button1->click();
    QApplication::exec();
    // What the walk could not do, which the window does not show.
    if (const SearchRun* run = form.CurrentRun()) {
        std::string said;
        const std::vector<WalkProblem> problems = run->Report().Kept();
        for (const WalkProblem& problem : problems) {
            said += "buscador-dump: ";
            AppendProblemLine(said, problem);
        }
        if (const std::size_t more = run->Report().Total() - problems.size(); more > 0)
            said += "buscador-dump: " + std::to_string(more) + " more problems not kept\n";
        std::fputs(said.c_str(), stderr);
    }
    if (uiStats) {
        const qint64 total = clock.elapsed();
        std::fprintf(stderr,
                     "search: %lld ms, rows: %d, longest event-loop stall: %lld ms, "
                     "stalls over %d ms: %d, event loop late %lld%% of the run\n",
                     static_cast<long long>(total), form.Results()->rowCount(),
                     static_cast<long long>(longestStall), kVisibleStallMs, visibleStalls,
                     static_cast<long long>(total > 0 ? lateTotal * 100 / total : 0));
        // What the walk passed over, by kind, which neither the window nor
        // a plain dump shows.
        if (const SearchRun* run = form.CurrentRun()) {
            const WalkReport& report = run->Report();
            std::fprintf(stderr,
                         "skipped: folders not opened %zu, folder loops %zu, files gone %zu, "
                         "files without a size %zu\n",
                         report.Count(WalkProblem::Kind::FolderNotOpened),
                         report.Count(WalkProblem::Kind::FolderLoop),
                         report.Skipped(SkippedFile::Gone), report.Skipped(SkippedFile::NoSize));
        }
    }
    if (sortColumn >= 0) {
        // As a click on the column's header does it.
        QElapsedTimer sortClock;
        sortClock.start();
        form.ListView1ColumnClick(sortColumn);
        const qint64 sorted = sortClock.elapsed();
        QApplication::processEvents();
        if (uiStats)
            std::fprintf(stderr, "sort by column %d: %lld ms (%lld ms until shown)\n", sortColumn,
                         static_cast<long long>(sorted),
                         static_cast<long long>(sortClock.elapsed()));
    }

    std::string out;
    std::string folder;
    const ResultModel& rows = *form.Results();
    for (int r = 0; r < rows.rowCount(); ++r) {
        AppendRowLine(out, rows.Row(r).NameBytes(),
                      rows.CellText(r, ResultModel::FolderColumn, folder), rows.SizeOf(r));
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    out += "count: ";
    out += form.Label1->text().toStdString();
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
