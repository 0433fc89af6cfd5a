#include "platform/widgets/ToolkitTranslations.h"

#include "platform/system/Logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {

bool LoadToolkitTranslations(const QLocale& locale) {
    // At most one at a time: a later call for another language replaces it.
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        // Standard buttons then read in English: worth a word when asked.
        qCDebug(lcBuscador) << "no toolkit translations for" << locale.name() << "in" << folder;
        return false;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

} // namespace platform
