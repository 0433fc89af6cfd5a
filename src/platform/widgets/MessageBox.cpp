#include "platform/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

namespace platform {

QMessageBox::StandardButton MessageBox(QWidget* fallbackOwner, const QString& text,
                                       const QString& caption, MessageIcon icon,
                                       MessageButtons buttons) {
    QWidget* owner = QApplication::activeWindow();
    // A menu closed just now may still count as the active window until the
    // desktop says otherwise; a box must not belong to it.
    if (owner && (!owner->isVisible() || owner->windowType() == Qt::Popup)) owner = nullptr;
    if (!owner) owner = fallbackOwner ? fallbackOwner->window() : nullptr;

    // Not on the stack: the owner may be torn down while the box waits.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowTitle(caption);
    box->setText(text);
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
    // Closing the box in any other way counts as its last button.
    const auto declined = buttons == MessageButtons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    box->exec();
    if (!box) return declined;
    QAbstractButton* clicked = box->clickedButton();
    const QMessageBox::StandardButton answer =
        clicked && box->standardButton(clicked) != QMessageBox::NoButton
            ? box->standardButton(clicked)
            : declined;
    delete box.data();
    return answer;
}

void FailureBox(QWidget* fallbackOwner, const QString& what, const QString& why,
                const QString& caption) {
    const QString text = why.isEmpty() ? what : what + QStringLiteral("\n") + why;
    MessageBox(fallbackOwner, text, caption, MessageIcon::Warning, MessageButtons::Ok);
}

} // namespace platform
