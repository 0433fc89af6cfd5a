// Start-up: one window, and the program ends when it is closed.
#include "platform/text/LineEscape.h"
#include "platform/text/NumberFormat.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/ToolkitTranslations.h"
#include "platform/system/BackgroundCall.h"
#include "platform/system/FileDelete.h"
#include "window/CommandLine.h"
#include "window/Unit3.h"

#include <QApplication>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
// How long a closed program lets its walks and file-system calls end on
// their own (a local disk's take a few milliseconds) before it leaves them
// behind: one stuck in a hung file system must not keep it alive. The window
// is gone before this wait.
constexpr std::chrono::milliseconds kExitGrace{900};
constexpr std::chrono::milliseconds kExitPoll{10};
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("buscador"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BUSCADOR_VERSION));
    // Whatever needs no window is answered before a display is opened.
    const startup::StartRequest request = startup::ReadCommandLine(argc, argv);
    const std::optional<std::string>& startFolder = request.startFolder;

    // The toolkit takes its own options (-platform, -style, ...) out of what
    // it is handed: only what stands before "--".
    int toolkitArgc = request.toolkitArgc;
    std::vector<char*> toolkitArgv(argv, argv + toolkitArgc);
    toolkitArgv.push_back(nullptr);
    QApplication app(toolkitArgc, toolkitArgv.data());
    // Docks and task bars match the window to its launcher by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(BUSCADOR_APP_ID));
    platform::LoadThousandSeparator();
    platform::SetUpIconThemes();
    platform::LoadToolkitTranslations();

    auto* form = new TForm3;
    Form3 = form;
    if (startFolder) {
        // Answered once the folder has been looked at, off the window's
        // thread: the window shows meanwhile, and says so if it waits long.
        form->OpenStartFolder(*startFolder, [name = *startFolder](int error) {
            // Where the program starts instead is where it always starts.
            if (error == 0 || error == ECANCELED) return;
            std::fprintf(stderr, "buscador: no se puede abrir la carpeta «%s»: %s\n",
                         platform::TerminalEscaped(name).c_str(),
                         platform::SystemErrorText(error).toLocal8Bit().constData());
        });
    }
    form->show();
    const int code = QApplication::exec();

    // Closed: the window leaves the screen now, whatever is still waiting in
    // a file system (a call stuck in a dead mount keeps its thread, and with
    // it the process, until the mount answers; nothing can end it sooner).
    form->hide();
    QGuiApplication::sync();
    const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
    const bool workersDone = form->StopWorkers(kExitGrace);
    while (platform::BackgroundCallsInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kExitPoll);
    if (!workersDone || platform::BackgroundCallsInFlight() > 0) ::_exit(code);
    delete form;
    Form3 = nullptr;
    return code;
}
