// Start-up: one window, and the program ends when it is closed.
#include "platform/text/NumberFormat.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/ToolkitTranslations.h"
#include "platform/system/FileDelete.h"
#include "window/CommandLine.h"
#include "window/Unit3.h"

#include <QApplication>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {
// A walk stuck in a hung file system must not keep a closed program alive.
constexpr std::chrono::milliseconds kExitGrace{900};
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
        if (const int error = form->OpenStartFolder(*startFolder)) {
            // Where the program starts instead is where it always starts.
            std::fprintf(stderr, "buscador: no se puede abrir la carpeta «%s»: %s\n",
                         startup::PrintableName(*startFolder).c_str(),
                         platform::SystemErrorText(error).toLocal8Bit().constData());
        }
    }
    form->show();
    const int code = QApplication::exec();

    if (!form->StopWorkers(kExitGrace)) ::_exit(code);
    delete form;
    Form3 = nullptr;
    return code;
}
