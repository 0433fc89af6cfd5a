#pragma once

#include "platform/system/Drives.h"

#include <QComboBox>

#include <string>
#include <vector>

namespace platform {

// A list of the drives. It starts on the drive of the working folder and
// reads the list again whenever it is opened.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);
    explicit TDriveComboBox(DriveSources sources, QWidget* parent = nullptr);

    // Mount path of the chosen drive.
    const std::string& Drive() const { return drive_; }
    // Chooses the drive at `mountPath`, or the listed mount holding it when
    // it is no drive itself. Emits nothing.
    void SetDrive(const std::string& mountPath);

    void showPopup() override;

Q_SIGNALS:
    // The user picked a drive other than the chosen one.
    void Change();

private:
    void Reload();
    void SelectDrive();
    void Picked(int index);

    DriveSources sources_;
    std::vector<DriveEntry> drives_;
    std::string drive_;
};

} // namespace platform
