#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

namespace platform {

// Makes the desktop's file-type icons reachable outside a full desktop
// session: adds the system's icon folders to the theme search path, uses
// "hicolor" when no theme is set and "Adwaita" as the fallback theme.
void SetUpIconThemes();

// The file-type icon index of a bare file name, from its name alone (the
// MIME database by extension); the file is never opened or even looked up.
// Icons are made once per MIME type, on the first request. UI thread only.
int SystemIconIndex(const QString& fileName);

// One of the two shared lists of file-type icons; an index from
// SystemIconIndex names the same type in both. Shared by every list that
// shows them and owned by none.
class TImageList {
public:
    QSize IconSize() const;
    QIcon Icon(int index) const;

private:
    friend const TImageList& SystemImageList(bool large);
    explicit TImageList(bool large) : large_(large) {}
    bool large_;
};

const TImageList& SystemImageList(bool large);

} // namespace platform
