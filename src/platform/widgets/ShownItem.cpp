#include "platform/widgets/ShownItem.h"

#include "platform/text/Utf8.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace platform {

namespace {

// Contrast 7 on white and on the focused row's yellow.
const QColor kMarkOnLight(0xA0, 0x00, 0x7C);
// Contrast 10 on a dark theme's base, and above 2.5 on the usual mid-blue
// selections, where the dark one falls below 2.
const QColor kMarkOnDark(0xFF, 0xC8, 0xF5);
// The ellipsis that ends a line cut short, as the styles draw it.
constexpr char16_t kEllipsis = u'\u2026';

// WCAG relative luminance, and the contrast ratio of two colours.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Lays the text out in lines of `width`, as item views do.
void LayOut(QTextLayout& layout, int width) {
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

// The text as the style would draw it in `rect`: the lines that fit, the
// last one that is cut short ending in an ellipsis; `position` is where
// the first of them goes.
QString FittedText(const QStyleOptionViewItem& option, const QTextOption& textOption,
                   const QRect& rect, QPointF& position) {
    QTextLayout layout(option.text, option.font);
    layout.setTextOption(textOption);
    LayOut(layout, rect.width());
    const QRect used = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                           layout.boundingRect().size().toSize(), rect);
    position = QPointF(rect.x(), used.top());
    const QFontMetrics metrics(option.font);
    QString fitted;
    qreal height = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        height += line.height();
        if (height + used.top() <= rect.top()) {
            position.ry() += line.height();
            continue;
        }
        QString text = option.text.mid(line.textStart(), line.textLength());
        const bool tooWide = line.naturalTextWidth() > rect.width();
        // Less than half of the next line would show: this one ends in an
        // ellipsis.
        const bool cut =
            !tooWide && i + 1 < layout.lineCount() &&
            height + layout.lineAt(i + 1).height() / 2 + used.top() > rect.height() + rect.top();
        if (tooWide || cut) {
            if (cut) {
                if (text.endsWith(QChar::LineSeparator)) text.chop(1);
                text += kEllipsis;
            }
            fitted += metrics.elidedText(text, option.textElideMode, rect.width());
            if (i + 1 < layout.lineCount() && !fitted.endsWith(QChar::LineSeparator))
                fitted += QChar::LineSeparator;
        } else {
            fitted += text;
        }
        if (height + used.top() >= rect.bottom()) break;
    }
    return fitted;
}

// Draws the item's text where the style draws it, its marks in their colour.
void DrawMarkedText(QPainter* painter, const QStyleOptionViewItem& option, const QStyle* style,
                    const QWidget* widget, const QColor& text, const QColor& marks) {
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = area.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(option.features & QStyleOptionViewItem::WrapText
                               ? QTextOption::WordWrap
                               : QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    QPointF position;
    const QString fitted = FittedText(option, textOption, rect, position);

    QTextLayout layout(fitted, option.font);
    layout.setTextOption(textOption);
    QList<QTextLayout::FormatRange> formats;
    for (const TextRange& range : MarkRanges(fitted)) {
        QTextLayout::FormatRange format;
        format.start = static_cast<int>(range.start);
        format.length = static_cast<int>(range.length);
        format.format.setForeground(marks);
        formats.push_back(format);
    }
    layout.setFormats(formats);
    LayOut(layout, rect.width());
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(text);
    layout.draw(painter, position);
    painter->restore();
}

} // namespace

QColor MarkColour(const QColor& background) {
    return Contrast(kMarkOnLight, background) >= Contrast(kMarkOnDark, background) ? kMarkOnLight
                                                                                   : kMarkOnDark;
}

void DrawShownItem(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget) {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (option.text.isEmpty() || MarkRanges(option.text).empty()) {
        style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
        return;
    }
    // The colours the style would give the text, as QCommonStyle picks them.
    QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text =
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor background = option.palette.color(group, QPalette::Base);
    if (selected) {
        background = option.palette.color(group, QPalette::Highlight);
    } else if (option.backgroundBrush.style() != Qt::NoBrush) {
        background = option.backgroundBrush.color();
    }

    // The style draws everything else, and its own text unseen.
    QStyleOptionViewItem rest = option;
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        rest.palette.setColor(g, QPalette::Text, Qt::transparent);
        rest.palette.setColor(g, QPalette::HighlightedText, Qt::transparent);
    }
    style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, widget);
    DrawMarkedText(painter, option, style, widget, text, MarkColour(background));
}

} // namespace platform
