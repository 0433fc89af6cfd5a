/*
 * Gives file types small integer indexes and turns those back into icons. SystemIconIndex finds a
 * name's MIME type and, when the type is new, appends its icon to one table. Both TImageList
 * objects read that table and differ only in the size they report. SetUpIconThemes belongs before
 * the first index request, since a fallback icon once stored is not looked up again.
 */
#include "platform/widgets/SystemImageList.h"

#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStyle>

#include <vector>

namespace platform {

namespace {

constexpr int kDefaultLargeIcon = 32; // the desktop's large icons when no style says
constexpr int kDefaultSmallIcon = 16; // and its small ones

// Icons are only appended, so an index stays good for the rest of the run.
struct IconTable {
    QMimeDatabase mimes;
    QHash<QString, int> indexOfType; // MIME type name -> index
    std::vector<QIcon> icons;
};

IconTable& Table() {
    static IconTable table;
    return table;
}

// Goes from the type's own icon to ever more general ones, ending with the style's, which needs no
// theme.
QIcon IconForType(const QMimeType& type) {
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

} // namespace

void SetUpIconThemes() {
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    // Appended last, so folders already on the path are searched first.
    for (const QString& dir : system)
        if (!paths.contains(dir)) paths.append(dir);
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

int SystemIconIndex(const QString& fileName) {
    IconTable& t = Table();
    // By the name alone: the glob patterns of the MIME database, no stat and
    // no read, so an unreadable or vanished file gets its icon all the same.
    const QMimeType type = t.mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Invalid types share the empty key, and so a single entry.
    const QString key = type.isValid() ? type.name() : QString();
    const auto it = t.indexOfType.constFind(key);
    if (it != t.indexOfType.constEnd()) return it.value();
    // Taken before the push: with three icons stored, the new one gets index 3.
    const int index = static_cast<int>(t.icons.size());
    t.icons.push_back(type.isValid() ? IconForType(type)
                                     : QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    t.indexOfType.insert(key, index);
    return index;
}

QSize TImageList::IconSize() const {
    const QStyle* style = QApplication::style();
    int side =
        style ? style->pixelMetric(large_ ? QStyle::PM_LargeIconSize : QStyle::PM_SmallIconSize)
              : 0;
    // A style may answer zero or less, which would make an unusable size.
    if (side <= 0) side = large_ ? kDefaultLargeIcon : kDefaultSmallIcon;
    return {side, side};
}

QIcon TImageList::Icon(int index) const {
    const IconTable& t = Table();
    // An index outside the table gives a null icon.
    if (index < 0 || index >= static_cast<int>(t.icons.size())) return {};
    return t.icons[static_cast<std::size_t>(index)];
}

const TImageList& SystemImageList(bool large) {
    static const TImageList largeList(true);
    static const TImageList smallList(false);
    return large ? largeList : smallList;
}

} // namespace platform
