// "Guardar lista…": the rows of the result list saved to a file the user
// picks, as CSV or as one path a line.
#include "window/Unit3.h"

#include "platform/system/FileDelete.h"
#include "platform/system/FileReplace.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/SaveFileDialog.h"
#include "results/ListExport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

namespace {

// The dialog's file types, in the order of ListFormat's choices below.
const QString kCsvType = QStringLiteral("Tabla CSV (*.csv)");
const QString kPathsType = QStringLiteral("Lista de rutas (*.txt)");
const QString kDefaultName = QStringLiteral("resultados.csv");

} // namespace

void TForm3::SaveListClick() {
    const QString folder = lastSaveFolder_.isEmpty() ? QDir::homePath() : lastSaveFolder_;
    const std::optional<platform::SaveFileChoice> choice =
        platform::AskSaveFile(this, QStringLiteral("Guardar lista"),
                              folder + QLatin1Char('/') + kDefaultName, {kCsvType, kPathsType});
    if (!choice) return;
    lastSaveFolder_ = choice->path.left(std::max<qsizetype>(1, choice->path.lastIndexOf('/')));
    const ListFormat format = choice->type == 1 ? ListFormat::Paths : ListFormat::Csv;
    const QByteArray encoded = QFile::encodeName(choice->path);
    std::string path(encoded.constData(), static_cast<std::size_t>(encoded.size()));

    // The rows as they are now, copied here; the file is made and written
    // on a thread of its own, so a folder on a dead network share cannot
    // freeze the window.
    std::erase_if(saves_, [](const platform::BackgroundCall& save) { return !save.Pending(); });
    saves_.push_back(platform::RunInBackground(
        this,
        [rows = CopyListRows(*results_), path = std::move(path), format] {
            return platform::ReplaceFileContents(path, ListFileText(rows, format));
        },
        [this](int error) {
            if (error == 0) return;
            platform::FailureBox(this, QStringLiteral("No se pudo guardar la lista"),
                                 platform::SystemErrorText(error), QStringLiteral("Guardar lista"));
        }));
}
