#pragma once

#include <QLocale>

namespace platform {

// Installs the toolkit's own translations (standard button texts such as
// "Sí" and "No") for `locale`. False when none are installed for it.
bool LoadToolkitTranslations(const QLocale& locale = QLocale::system());

} // namespace platform
