// The dump driver as a separate program: permissions that only an
// unprivileged user meets, its escaping and its command line.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::TempTree;

struct DumpResult {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs buscador-dump with `args`, as user 65534 when `asNobody` and we are
// root, in the C locale; collects its standard output by lines.
DumpResult RunDump(const std::vector<std::string>& args, bool asNobody) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDERR_FILENO);
        if (asNobody && testsupport::RunningAsRoot() && !testsupport::BecomeNobody().empty())
            ::_exit(120);
        ::setenv("LC_ALL", "C", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);
        std::vector<char*> argv{const_cast<char*>(BUSCADOR_DUMP)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BUSCADOR_DUMP, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    DumpResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.lines.push_back(line);
    return result;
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

    // With the filter on, an unreadable file is not listed at all.
    const DumpResult filtered = RunDump({"--larger-than", "0", tree / "P", "*.*"}, true);
    ASSERT_EQ(filtered.exitCode, 0);
    EXPECT_EQ(SortedRows(filtered), (std::vector<std::string>{
                                        "ok.txt\t" + p + "\t5 Bytes",
                                        "z.txt\t" + p + "Z/\t1 Bytes",
                                        "count: 2",
                                    }));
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
