/*
 * Runs one modal save dialog and returns the path with the index of the chosen file type, keeping
 * the default suffix in step with the selected filter.
 */
#include "platform/widgets/SaveFileDialog.h"

#include <QFileDialog>
#include <QRegularExpression>

#include <algorithm>

namespace platform {

namespace {

// The extension of a file type's first pattern: "csv" of "CSV (*.csv)".
QString Suffix(const QString& type) {
    // A match ends at a space, semicolon or closing bracket, so "(*.tar.gz *.tgz)" gives "tar.gz";
    // "(*)" gives no suffix.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^\s;)]+))"));
    const QRegularExpressionMatch match = pattern.match(type);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

std::optional<SaveFileChoice> AskSaveFile(QWidget* parent, const QString& caption,
                                          const QString& startPath, const QStringList& types) {
    QFileDialog dialog(parent, caption);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(types);
    if (!types.isEmpty()) {
        dialog.selectNameFilter(types.first());
        dialog.setDefaultSuffix(Suffix(types.first()));
    }
    // Without this, names typed after a change of type would still get the first type's suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& type) { dialog.setDefaultSuffix(Suffix(type)); });
    dialog.selectFile(startPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // A filter not found in `types`, as when the list is empty, gives -1, which becomes 0.
    return SaveFileChoice{
        dialog.selectedFiles().first(),
        std::max(0, static_cast<int>(types.indexOf(dialog.selectedNameFilter())))};
}

} // namespace platform
