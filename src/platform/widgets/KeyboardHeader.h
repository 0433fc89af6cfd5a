#pragma once

#include <QHeaderView>
#include <QString>

namespace platform {

// Column headers that can be used from the keyboard: one section is "in
// hand" (framed while the headers have the focus); Left, Right, Home and End
// move it, Space and Enter click it as the mouse does, Down goes back to the
// rows (the parent widget). The mouse works as on any header, and never
// gives them the focus. A screen reader hears the section in hand as the
// headers' name: the window's prefix, then the section's caption.
class KeyboardHeader : public QHeaderView {
public:
    explicit KeyboardHeader(QWidget* parent = nullptr);

    // What the name says before the caption, in the window's language. The
    // name is made whenever the headers take the focus or a section is taken
    // in hand.
    void SetAccessiblePrefix(const QString& prefix);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void MoveTo(int visual);
    // A screen reader hears which column a key press would sort by.
    void Announce();

    static constexpr int kFrameWidth = 2;

    QString prefix_;
    int inHand_ = 0;
};

} // namespace platform
