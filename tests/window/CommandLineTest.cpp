// The program's command line, through the real program: every answer that
// needs no window given without a display, a wrong command line, the
// toolkit's options ending at "--", and a start folder that cannot be
// opened.
#include "support/TestSupport.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using testsupport::TempTree;

constexpr auto kRunTimeout = std::chrono::seconds(20);
// How long a started window is watched for more output after its first line.
constexpr int kQuietMs = 500;

struct Outcome {
    bool exited = false; // false: still running when the test ended it
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment the program runs in: this one, without any display or
// platform choice, in a UTF-8 locale, with a runtime folder of its own,
// plus `extra` ("NAME=VALUE").
std::vector<std::string> ProgramEnvironment(const std::string& runtime,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> add{"LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + runtime};
    add.insert(add.end(), extra.begin(), extra.end());
    return testsupport::EnvironmentWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "XDG_RUNTIME_DIR"}, add);
}

// Runs the program with `args` (bytes), without a display unless `env` names
// a platform, in `folder` (when given). With `window`, the program is
// expected to stay up: it is ended once a line on standard error has been
// followed by kQuietMs of silence.
Outcome RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   bool window, const std::string& folder = {}) {
    TempTree runtime;
    ::chmod(runtime.Path().c_str(), 0700);
    testsupport::ProgramRun how;
    how.environment = ProgramEnvironment(runtime.Path(), env);
    how.folder = folder;
    how.timeout = kRunTimeout;
    if (window) how.quietAfterErrorLine = std::chrono::milliseconds(kQuietMs);
    testsupport::ProgramOutcome ran = testsupport::RunProgramToEnd(BUSCADOR_PROGRAM, args, how);
    if (!ran.spawned) {
        ADD_FAILURE() << ran.err;
        return {};
    }
    return {ran.exited, ran.exited ? ran.exitCode : -1, std::move(ran.out), std::move(ran.err)};
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLine, HelpAndVersionAnswerInSpanishWithoutADisplay) {
    // A platform that needs a display, and none to be had: a window would
    // end the program with Qt's own complaint.
    const std::vector<std::string> noDisplay = {"QT_QPA_PLATFORM=xcb"};
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"/tmp", "--help"}, {"--bogus", "-h"}}) {
        SCOPED_TRACE(args.front());
        const Outcome run = RunProgram(args, noDisplay, false);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        for (const char* text : {"Uso: ", "[opciones] [CARPETA]", "Opciones:", "Argumentos:",
                                 "-h, --help", "-v, --version", "Muestra esta ayuda y termina."})
            EXPECT_NE(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
    }
    for (const char* option : {"--version", "-v"}) {
        SCOPED_TRACE(option);
        const Outcome run = RunProgram({option}, noDisplay, false);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "buscador " BUSCADOR_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
    // After "--" everything is a folder name.
    const Outcome folderNamedHelp = RunProgram({"--", "--help"}, noDisplay, false);
    EXPECT_EQ(folderNamedHelp.out, "");
    EXPECT_NE(folderNamedHelp.exitCode, 0) << "it tried to open a window";
}

TEST(CommandLine, AWrongCommandLineIsRefusedWithAReason) {
    const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    for (const Case& c : {Case{{"--bogus"}, "buscador: Opción desconocida: «bogus»."},
                          Case{{"/tmp", "/usr"}, "buscador: Sobran argumentos"}}) {
        SCOPED_TRACE(c.args.front());
        const Outcome run = RunProgram(c.args, offscreen, false);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("buscador --help"), std::string::npos) << run.err;
    }
}

TEST(CommandLine, AFolderThatCannotBeOpenedGivesOneLineAndTheWindowStarts) {
    TempTree tree;
    tree.File("fichero");
    const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};
    struct Case {
        std::string given;
        std::string shown; // the name as the message prints it
        std::string reason;
    };
    const std::vector<Case> cases = {
        {tree / "no-existe", tree / "no-existe", "No such file or directory"},
        {tree / "fichero", tree / "fichero", "Not a directory"},
        // A name cannot steer the terminal or add a line; bytes that are not
        // UTF-8 are shown, not lost.
        {tree / "caf\xe9 \x1b[2J\nx\\", tree / "caf\\xE9 \\x1B[2J\\nx\\\\",
         "No such file or directory"},
        // Nor read as another name where the terminal draws text both ways.
        {tree / "carpeta\u202Etxt.exe\u200B", tree / "carpeta\\xE2\\x80\\xAEtxt.exe\\xE2\\x80\\x8B",
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const Outcome run = RunProgram({c.given}, offscreen, true);
        EXPECT_FALSE(run.exited) << "the window did not stay up: " << run.err;
        EXPECT_EQ(run.err,
                  "buscador: no se puede abrir la carpeta «" + c.shown + "»: " + c.reason + "\n");
        EXPECT_EQ(Lines(run.err), 1u);
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLine, EveryAnswerThatNeedsNoWindowNeedsNoDisplay) {
    // No display and no platform chosen: the toolkit would end the program
    // the moment it looked for one.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out; // how standard output starts
        std::string err; // how standard error starts
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, 1, "", "buscador: Opción desconocida: «bogus».\nPruebe «buscador --help»"},
        {{"-x"}, 1, "", "buscador: Opción desconocida: «x».\n"},
        {{"/tmp", "/usr"}, 1, "", "buscador: Sobran argumentos: se admite una sola carpeta.\n"},
        {{"/tmp", "--", "/usr"}, 1, "", "buscador: Sobran argumentos"},
        // A toolkit option before a wrong one changes nothing.
        {{"-style", "Fusion", "--bogus"}, 1, "", "buscador: Opción desconocida: «bogus»."},
        {{"--help"}, 0, "Uso: ", ""},
        {{"-reverse", "-h"}, 0, "Uso: ", ""},
        {{"--version"}, 0, "buscador " BUSCADOR_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = RunProgram(c.args, {}, false);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
            EXPECT_EQ(Lines(run.err), 2u) << run.err;
        }
    }
}

TEST(CommandLine, ToolkitOptionsAfterTheDoubleDashAreFolderNames) {
    // The toolkit never sees them: each is the folder the window is asked to
    // start in, and, as none is there, the one line says so.
    TempTree here;
    const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};
    for (const std::string option : {"-reverse", "--reverse", "-testability", "-platform",
                                     "-qwindowtitle", "-style", "-widgetcount", "-nograb"}) {
        SCOPED_TRACE(option);
        const Outcome run = RunProgram({"--", option}, offscreen, true, here.Path());
        EXPECT_FALSE(run.exited) << "the window did not stay up: " << run.err;
        EXPECT_EQ(run.err, "buscador: no se puede abrir la carpeta «" + option +
                               "»: No such file or directory\n");
    }
    // Before "--" they are the toolkit's, as ever: it tries to load its
    // testing library, and the folder after them is opened.
    here.Mkdir("-reverse");
    const Outcome toolkit =
        RunProgram({"-testability", "--", "-reverse"}, offscreen, true, here.Path());
    EXPECT_FALSE(toolkit.exited) << toolkit.err;
    EXPECT_NE(toolkit.err.find("qttestability"), std::string::npos) << toolkit.err;
    EXPECT_EQ(toolkit.err.find("no se puede abrir"), std::string::npos) << toolkit.err;
}

} // namespace
