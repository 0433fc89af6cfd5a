#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace platform {

enum class MessageIcon { None, Warning };
enum class MessageButtons { Ok, YesNo };

// Shows a modal message box and waits for the answer. The box belongs to the
// program's active window (or to `fallbackOwner` when none is active, or the
// active one is a menu or hidden), and every other window of the program
// takes no input while it is up.
// Returns the button pressed; closing the box counts as OK or No.
QMessageBox::StandardButton MessageBox(QWidget* fallbackOwner, const QString& text,
                                       const QString& caption, MessageIcon icon,
                                       MessageButtons buttons);

// The box that says something failed: a warning with one OK button, `what`
// failed on its first line and, when there is one, `why` (the system's
// reason) on the second.
void FailureBox(QWidget* fallbackOwner, const QString& what, const QString& why,
                const QString& caption);

} // namespace platform
