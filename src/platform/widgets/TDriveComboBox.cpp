/*
 * Fills a combo box with the drives that ReadDrives reports and keeps one of them chosen. drive_
 * holds the chosen mount path, while drives_ and the entries share one order, so a position in one
 * is a position in the other. Reload rebuilds both at construction and before the popup opens,
 * then finds the chosen path again by value. Change is emitted from Picked alone, so a choice made
 * by code stays silent.
 */
#include "platform/widgets/TDriveComboBox.h"

#include "platform/text/Utf8.h"

#include <QStyle>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

QIcon IconFor(DriveKind kind, const QStyle& style) {
    switch (kind) {
    case DriveKind::Removable:
        return QIcon::fromTheme(QStringLiteral("drive-removable-media"),
                                style.standardIcon(QStyle::SP_DriveFDIcon));
    case DriveKind::Network:
        return QIcon::fromTheme(QStringLiteral("folder-remote"),
                                style.standardIcon(QStyle::SP_DriveNetIcon));
    case DriveKind::Local:
        break;
    }
    return QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                            style.standardIcon(QStyle::SP_DriveHDIcon));
}

// The entry's text (see DriveEntry::Text) with each of its names shown as
// names are: the mount path, the label or the network source.
QString ShownDrive(const DriveEntry& d) {
    QString mount = platform::ShownText(d.mountPath);
    switch (d.kind) {
    case DriveKind::Removable:
        return mount;
    case DriveKind::Network:
        return mount + QLatin1Char(' ') + platform::ShownText(d.source);
    case DriveKind::Local:
        break;
    }
    return mount + QStringLiteral(" [") + platform::ShownText(d.label) + QLatin1Char(']');
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : TDriveComboBox(DriveSources{}, parent) {}

TDriveComboBox::TDriveComboBox(DriveSources sources, QWidget* parent)
    : QComboBox(parent), sources_(std::move(sources)), drive_(WorkingFolder()) {
    // drive_ still holds a folder here, and Reload turns it into the listed mount holding it:
    // /home/work becomes /home if that is listed.
    Reload();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Picked);
}

void TDriveComboBox::SetDrive(const std::string& mountPath) {
    drive_ = MountHolding(mountPath, drives_);
    SelectDrive();
}

void TDriveComboBox::showPopup() {
    Reload();
    QComboBox::showPopup();
}

// Reads the list again. A chosen drive that has gone gives way, silently, to
// the listed mount that holds its folder.
void TDriveComboBox::Reload() {
    drives_ = ReadDrives(sources_);
    {
        // Clearing the box and adding its first entry both move the current index, which would
        // otherwise signal drives nobody chose.
        const QSignalBlocker quiet(this);
        clear();
        for (const DriveEntry& d : drives_)
            addItem(IconFor(d.kind, *style()), ShownDrive(d),
                    QByteArray(d.mountPath.data(), static_cast<qsizetype>(d.mountPath.size())));
    }
    drive_ = MountHolding(drive_, drives_);
    SelectDrive();
}

void TDriveComboBox::SelectDrive() {
    const QSignalBlocker quiet(this);
    const auto it = std::find_if(drives_.begin(), drives_.end(),
                                 [&](const DriveEntry& d) { return d.mountPath == drive_; });
    // With no match, -1 leaves the box without a current entry.
    setCurrentIndex(it == drives_.end() ? -1 : static_cast<int>(it - drives_.begin()));
}

void TDriveComboBox::Picked(int index) {
    if (index < 0 || index >= count()) return;
    const QByteArray bytes = itemData(index).toByteArray();
    std::string chosen(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Qt raises activated even when the user picks the current entry again.
    if (chosen == drive_) return;
    drive_ = std::move(chosen);
    Q_EMIT Change();
}

} // namespace platform
