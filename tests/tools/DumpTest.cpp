// The dump driver as a separate program: permissions that only an
// unprivileged user meets, a low descriptor limit, a file system that lies,
// its escaping and its command line.
#include "support/TestSupport.h"
#include "support/FuseMount.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::FuseMount;
using testsupport::TempTree;

struct DumpResult {
    int exitCode = -1;
    std::vector<std::string> lines;
    // What it said of the walk on standard error ("buscador-dump: ..."),
    // without the toolkit's own notices.
    std::vector<std::string> said;
    // Its figures with --ui-stats: the lines that start "skipped: ".
    std::vector<std::string> skipped;
};

struct DumpRun {
    bool asNobody = false; // as user 65534, when we are root
    rlim_t fileLimit = 0;  // the descriptors it may open; 0: as this process may
};

// Far longer than any dump here takes: a dump that never ends fails its
// test instead of holding it.
constexpr auto kDumpWatchdog = std::chrono::seconds(120);

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs buscador-dump with `args` in the C locale; collects its standard
// output by lines, and what it says of the walk on standard error. A lower
// descriptor limit and another user are set by the system's own programs
// in front of it (prlimit, setpriv), as a spawned child runs nothing of ours
// before the dump.
DumpResult RunDump(const std::vector<std::string>& args, const DumpRun& how) {
    std::vector<std::string> command;
    if (how.fileLimit > 0) {
        // "N:" sets the soft limit only, as the hard one stays.
        command.insert(command.end(), {"/usr/bin/prlimit",
                                       "--nofile=" + std::to_string(how.fileLimit) + ":", "--"});
    }
    if (how.asNobody && testsupport::RunningAsRoot()) {
        command.insert(command.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "--"});
    }
    command.emplace_back(BUSCADOR_DUMP);
    command.insert(command.end(), args.begin(), args.end());
    testsupport::ProgramRun run;
    run.environment = testsupport::EnvironmentWithout(
        {"LC_ALL", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"},
        {"LC_ALL=C", "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=/tmp"});
    run.timeout = kDumpWatchdog;
    const std::string program = command.front();
    command.erase(command.begin());
    const testsupport::ProgramOutcome ran = testsupport::RunProgramToEnd(program, command, run);
    DumpResult result;
    if (!ran.spawned) {
        ADD_FAILURE() << ran.err;
        return result;
    }
    result.exitCode = ran.exited ? ran.exitCode : 128 + ran.signal;
    result.lines = Lines(ran.out);
    for (std::string& line : Lines(ran.err)) {
        if (line.rfind("buscador-dump: ", 0) == 0) {
            result.said.push_back(std::move(line));
        } else if (line.rfind("skipped: ", 0) == 0) {
            result.skipped.push_back(std::move(line));
        }
    }
    return result;
}

DumpResult RunDump(const std::vector<std::string>& args, bool asNobody) {
    return RunDump(args, DumpRun{.asNobody = asNobody});
}

// Rows sorted (listing order within a folder is the file system's), with
// the count line kept last.
std::vector<std::string> SortedRows(DumpResult r) {
    if (!r.lines.empty()) std::sort(r.lines.begin(), r.lines.end() - 1);
    return r.lines;
}

TEST(Dump, UnreadableFilesAndFoldersAsAnOrdinaryUser) {
    TempTree tree;
    tree.File("P/ok.txt", 5);
    tree.File("P/locked.txt", 10, 0000);
    tree.Fifo("P/pipe", 0000);
    tree.File("P/secret/s.txt", 3);
    tree.Chmod("P/secret", 0000);
    tree.File("P/Z/z.txt", 1);
    const std::string p = tree / "P/";

    // A folder that denies listing adds nothing and stops nothing; a file
    // that cannot be read keeps a row without a size and is not counted.
    const DumpResult all = RunDump({tree / "P", "*.*"}, true);
    ASSERT_EQ(all.exitCode, 0);
    EXPECT_EQ(SortedRows(all), (std::vector<std::string>{
                                   "locked.txt\t" + p,
                                   "ok.txt\t" + p + "\t5 Bytes",
                                   "pipe\t" + p,
                                   "z.txt\t" + p + "Z/\t1 Bytes",
                                   "count: 2",
                               }));
    // The window says nothing of the folder; the tool does, with the reason.
    EXPECT_EQ(all.said, (std::vector<std::string>{"buscador-dump: cannot open folder " + p +
                                                  "secret/: Permission denied"}));

    // With the filter on, an unreadable file is not listed at all.
    const DumpResult filtered = RunDump({"--larger-than", "0", tree / "P", "*.*"}, true);
    ASSERT_EQ(filtered.exitCode, 0);
    EXPECT_EQ(SortedRows(filtered), (std::vector<std::string>{
                                        "ok.txt\t" + p + "\t5 Bytes",
                                        "z.txt\t" + p + "Z/\t1 Bytes",
                                        "count: 2",
                                    }));
}

// What the walk passed over, which the window does not show, counted by
// kind with --ui-stats: a folder that denies listing, a file the user may
// not read and a link that leads nowhere. The rows are the same bytes with
// or without it, and a plain dump prints no figures.
TEST(Dump, UiStatsCountWhatTheWalkPassedOver) {
    TempTree tree;
    tree.File("P/ok.txt", 5);
    tree.File("P/locked.txt", 10, 0000);
    tree.Symlink("nowhere.txt", "P/dangling.txt");
    tree.File("P/secret/s.txt", 3);
    tree.Chmod("P/secret", 0000);
    const std::string counts =
        "skipped: folders not opened 1, folder loops 0, files gone 0, files without a size 2";
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "larger than 0" : "every file");
        std::vector<std::string> args{tree / "P", "*.*"};
        if (filter) args.insert(args.begin(), {"--larger-than", "0"});
        const DumpResult plain = RunDump(args, true);
        args.insert(args.begin(), "--ui-stats");
        const DumpResult stats = RunDump(args, true);
        ASSERT_EQ(stats.exitCode, 0);
        EXPECT_EQ(stats.skipped, std::vector<std::string>{counts});
        EXPECT_EQ(plain.skipped, std::vector<std::string>{});
        EXPECT_EQ(SortedRows(stats), SortedRows(plain));
        EXPECT_EQ(stats.said, plain.said);
    }
}

// A low descriptor limit (ulimit -n): every file is listed as with no
// limit, and nothing is said. The walk takes a share of the limit and gives
// its folders up when the rest of the program runs short; before, it lost
// whole branches in silence, or left the toolkit none for its own pipes.
TEST(Dump, ALowDescriptorLimitListsEveryFile) {
    TempTree tree;
    tree.Chain("T/chain", 150, "d", "f");
    for (int i = 0; i < 100; ++i)
        tree.File("T/wide/s" + std::to_string(i) + "/f" + std::to_string(i), i);
    const DumpResult unlimited = RunDump({tree / "T", "*.*"}, false);
    ASSERT_EQ(unlimited.exitCode, 0);
    ASSERT_EQ(unlimited.lines.size(), 252u); // every file and the count
    for (const rlim_t limit : {48, 96, 128}) {
        SCOPED_TRACE(limit);
        const DumpResult limited = RunDump({tree / "T", "*.*"}, {.fileLimit = limit});
        EXPECT_EQ(limited.exitCode, 0);
        EXPECT_EQ(limited.lines, unlimited.lines);
        EXPECT_EQ(limited.said, std::vector<std::string>{});
    }
}

// A file system that shows a link to a folder above as a folder (sshfs
// with follow_symlinks): the folder that holds its own parent is not
// entered, and the tool says so; every file is listed once.
TEST(Dump, AFolderThatHoldsItsOwnParentIsToldAndNotEntered) {
    TempTree tree;
    tree.File("a.txt", 1);
    tree.File("A/b.txt", 2);
    tree.Symlink("..", "A/sub");
    FuseMount mount(tree.Path(), {.hangPattern = {}, .followLinks = true});
    SKIP_WITHOUT_MOUNT(mount);
    const std::string m = mount.Path() + "/";
    const DumpResult r = RunDump({mount.Path(), "*.*"}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(SortedRows(r), (std::vector<std::string>{
                                 "a.txt\t" + m + "\t1 Bytes",
                                 "b.txt\t" + m + "A/\t2 Bytes",
                                 "count: 2",
                             }));
    EXPECT_EQ(r.said, (std::vector<std::string>{"buscador-dump: file system loop: " + m +
                                                "A/sub/ is " + m + " again, not entered"}));
}

TEST(Dump, EscapesTabsBackslashesAndBytesThatAreNotUtf8) {
    TempTree tree;
    tree.File(std::string("E/a\tb\\c\xff\xc3\xb1.txt"), 2);
    const DumpResult r = RunDump({tree / "E", "*.TXT"}, false);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "a\\tb\\\\c\\xFF\xc3\xb1.txt\t" + tree / "E/" + "\t2 Bytes",
                           "count: 1",
                       }));
}

TEST(Dump, RejectsABadCommandLine) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"only-folder"},
                                                 {"--larger-than"},
                                                 {"--bogus", "/", "*"},
                                                 {"/", "*", "extra"}}) {
        const DumpResult r = RunDump(args, false);
        EXPECT_NE(r.exitCode, 0) << testing::PrintToString(args);
        EXPECT_TRUE(r.lines.empty()) << testing::PrintToString(args);
    }
}

} // namespace
