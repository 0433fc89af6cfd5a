/*
 * Shows an application-modal message box, waits until it closes and returns one of the buttons it
 * offered. The active window owns the box, or failing that the fallback widget's top-level window.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QPointer>

namespace platform {

QMessageBox::StandardButton MessageBox(QWidget* fallbackOwner, const QString& text,
                                       const QString& caption, MessageIcon icon,
                                       MessageButtons buttons) {
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = fallbackOwner ? fallbackOwner->window() : nullptr;

    // Not on the stack: the owner may be torn down while the box waits.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowTitle(caption);
    box->setText(text);
    // Keeps markup characters in the text literal instead of letting Qt guess rich text.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (buttons == MessageButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    box->exec();
    // The pointer is null here if the owner's destruction took the box with it: nothing is left to
    // query or delete, so the answer is No, or Ok for a plain message.
    if (!box) return buttons == MessageButtons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    auto* clicked = box->clickedButton();
    QMessageBox::StandardButton answer =
        clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
    if (answer == QMessageBox::NoButton)
        answer = buttons == MessageButtons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    delete box.data();
    return answer;
}

} // namespace platform
