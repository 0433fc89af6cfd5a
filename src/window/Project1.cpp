// Start-up: one window, and the program ends when it is closed.
#include "platform/NumberFormat.h"
#include "platform/SystemImageList.h"
#include "platform/ToolkitTranslations.h"
#include "window/Unit3.h"

#include <QApplication>

#include <unistd.h>

namespace {
// A walk stuck in a hung file system must not keep a closed program alive.
constexpr std::chrono::milliseconds kExitGrace{900};
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::LoadThousandSeparator();
    platform::SetUpIconThemes();
    platform::LoadToolkitTranslations();

    auto* form = new TForm3;
    Form3 = form;
    form->show();
    const int code = QApplication::exec();

    if (!form->StopWorkers(kExitGrace)) ::_exit(code);
    delete form;
    Form3 = nullptr;
    return code;
}
