/*
 * Runs a program as a child process, collects its standard output and standard error separately,
 * and reports how it ended. RunProgramToEnd spawns it with both streams on pipes, reads them
 * together until both close or a limit is reached, then kills the child if needed and reaps it.
 * EnvironmentWithout builds an environment list from this process's own, in the form that
 * ProgramRun's environment field takes.
 */
#include "support/ProgramRun.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

// Arguments and environment as the C arrays posix_spawn takes; they point
// into `texts`, which must outlive them.
std::vector<char*> CArray(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const std::string& t : texts)
        out.push_back(const_cast<char*>(t.c_str()));
    // The null ends the array for posix_spawn; an empty list gives just the null.
    out.push_back(nullptr);
    return out;
}

// Longest wait in one poll, so the time limit is looked at often enough.
constexpr int kPollMs = 100;

} // namespace

std::vector<std::string> EnvironmentWithout(const std::vector<std::string_view>& drop,
                                            const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // Compares whole names: dropping "LANG" removes "LANG=C" but keeps "LANGUAGE=en". Entries
        // from add are not checked against drop or against what is already there, so replacing a
        // variable means naming it in both lists.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(drop.begin(), drop.end(), name) == drop.end()) env.emplace_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

ProgramOutcome RunProgramToEnd(const std::string& program, const std::vector<std::string>& args,
                               const ProgramRun& how) {
    ProgramOutcome run;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return run;
    platform::UniqueFd outRead(outPipe[0]);
    platform::UniqueFd outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return run;
    platform::UniqueFd errRead(errPipe[0]);
    platform::UniqueFd errWrite(errPipe[1]);

    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    const std::vector<char*> argv = CArray(argvTexts);
    // This is the child's entire environment; nothing is inherited, so an empty list starts it
    // with no variables.
    const std::vector<char*> envp = CArray(how.environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    if (!how.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.folder.c_str());
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process kept its own write ends open, the reads below would never meet end of
    // file and the loop could not finish by itself.
    outWrite.reset();
    errWrite.reset();
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno.
        run.err = std::string("posix_spawn: ") + std::strerror(spawned);
        return run;
    }
    run.spawned = true;

    // Both at once: either may fill its pipe while the other is read.
    std::string* texts[2] = {&run.out, &run.err};
    pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + how.timeout;
    const bool watchQuiet = how.quietAfterErrorLine.count() > 0;
    bool endIt = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const bool lineSeen = run.err.find('\n') != std::string::npos;
        // Once standard error holds a full line, one poll lasts the whole quiet time. With 500 ms,
        // output on either pipe starts a new 500 ms wait, and a poll that passes with none ends
        // the run.
        const bool waitingForQuiet = watchQuiet && lineSeen;
        const int ready = ::poll(
            fds, 2, waitingForQuiet ? static_cast<int>(how.quietAfterErrorLine.count()) : kPollMs);
        if (ready < 0 && errno != EINTR) break;
        // The deadline is looked at only after a poll, so a run can exceed its timeout by about
        // one poll's wait.
        if ((ready == 0 && waitingForQuiet) || std::chrono::steady_clock::now() > deadline) {
            endIt = true;
            break;
        }
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::read(f.fd, buf, sizeof buf);
            if (n > 0) {
                // The position in fds picks the text: 0 is standard output, 1 is standard error.
                texts[&f - fds]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // Poll skips negative descriptors, and the loop ends when both are -1.
                f.fd = -1; // closed with its UniqueFd
            }
        }
    }
    // Has to come before waitpid, which would otherwise wait for a program that may never end.
    if (endIt) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A run cut short here does not count as exited, even if the program managed to exit before
    // the kill reached it; in that case neither exitCode nor signal is set.
    run.exited = !endIt && WIFEXITED(status);
    if (run.exited) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

} // namespace testsupport
