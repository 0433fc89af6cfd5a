#pragma once

// Runs a program to its end (or a time limit) and collects what it wrote.
// Started with posix_spawn: a test process has threads, and a child of fork
// may run nothing but async-signal-safe calls before exec, so everything
// the child needs (arguments, environment) is built before the spawn.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ProgramRun {
    // The whole environment, "NAME=VALUE" each (see EnvironmentWithout).
    std::vector<std::string> environment;
    // The folder it starts in; empty: this process's.
    std::string folder;
    // A program still running then is killed, and counts as not exited.
    std::chrono::milliseconds timeout{std::chrono::seconds(20)};
    // For a program expected to stay up (a window): it is killed once a line
    // on standard error has been followed by this much silence; 0: never.
    std::chrono::milliseconds quietAfterErrorLine{0};
};

struct ProgramOutcome {
    bool spawned = false;
    bool exited = false; // false: killed by a signal, or ended by the runner
    int exitCode = -1;   // when it exited
    int signal = 0;      // the signal that ended it, when it did not exit
    std::string out;
    std::string err;
};

// Runs `program` with `args` (bytes; argv[0] is the program's path).
ProgramOutcome RunProgramToEnd(const std::string& program, const std::vector<std::string>& args,
                               const ProgramRun& how);

// This process's environment without the variables named in `drop`, then
// `add` ("NAME=VALUE" each), for ProgramRun::environment.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string_view>& drop,
                                            const std::vector<std::string>& add);

} // namespace testsupport
