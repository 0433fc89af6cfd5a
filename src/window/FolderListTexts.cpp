/*
 * Supplies the folder list's waiting texts, one naming the folder, one for its links.
 */
#include "window/FolderListTexts.h"

platform::TDirectoryListBox::WaitingTexts FolderListWaitingTexts() {
    return {
        [](const QString& folder) {
            return QStringLiteral("Esperando respuesta de «%1»…").arg(folder);
        },
        QStringLiteral("Esperando respuesta de los enlaces…"),
    };
}
