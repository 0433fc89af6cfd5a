#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace platform {

struct SaveFileChoice {
    QString path;
    int type = 0; // which of the file types offered
};

// Asks where to save a file, in the desktop's file dialog (modal to
// `parent`'s window), starting at `startPath`. `types` are the file types
// offered ("Texto (*.txt)"), the first one chosen at first; a name typed
// without an extension gets the chosen type's. The dialog asks before it
// lets an existing file be replaced. Nothing when the user cancels.
std::optional<SaveFileChoice> AskSaveFile(QWidget* parent, const QString& caption,
                                          const QString& startPath, const QStringList& types);

} // namespace platform
