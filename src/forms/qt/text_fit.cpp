/*
 * Measures texts in pixels with the fonts the forms would use, and finds the room a control leaves
 * for them. Both measuring methods take their font from font(), and cut_extent measures the same
 * string that drawn() builds for a cut value, so the two must change together.
 */
#include "text_fit.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

#include "qt_adapters.h"

namespace fsf::forms {

QFont QtCaptionToolkit::font(const CaptionFit& fit) const {
    QFont f = base_;
    f.setPointSizeF(fit.point_size);
    // At 100 the base font keeps whatever stretch it already has.
    if (fit.stretch != 100) f.setStretch(fit.stretch);
    return f;
}

TextExtent QtCaptionToolkit::extent(std::string_view text, double point_size, int stretch,
                                    int wrap_width) const {
    CaptionFit at;
    at.point_size = point_size;
    at.stretch = stretch;
    const QFontMetrics fm(font(at));
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap_width > 0 ? Qt::TextWordWrap : 0);
    // 1 << 20 pixels stands for no limit, so without a wrap width lines break only at newlines. A
    // single word wider than wrap_width still reports its full width.
    const QRect drawn = fm.boundingRect(QRect(0, 0, wrap_width > 0 ? wrap_width : 1 << 20, 1 << 20),
                                        flags, from_latin1(text));
    return {drawn.width(), drawn.height()};
}

QString QtCaptionToolkit::drawn(std::string_view value, const ValueFit& fit) {
    if (!fit.cut) return from_latin1(value);
    // With shown at 4, "12345.678" becomes "1234" and the cut sign.
    return from_latin1(value.substr(0, fit.shown)) + QChar(static_cast<char16_t>(kCutSign));
}

TextExtent QtCaptionToolkit::cut_extent(std::string_view beginning, double point_size) const {
    CaptionFit at;
    at.point_size = point_size;
    const QFontMetrics fm(font(at));
    const QString text = from_latin1(beginning) + QChar(static_cast<char16_t>(kCutSign));
    const QRect drawn =
        fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, text);
    // The advance can exceed the bounding width, so the larger one counts.
    return {std::max(drawn.width(), fm.horizontalAdvance(text)), drawn.height()};
}

PixelRect QtCaptionToolkit::caption_area(ControlKind kind, int width, int height) const {
    // A line edit keeps its text this far from either side of its contents.
    constexpr int kLineEditMargin = 2;
    // A box 100 wide leaves 96 from x = 2; one 3 wide leaves 0, not -1.
    if (kind == ControlKind::TextBox)
        return {kLineEditMargin, 0, std::max(width - 2 * kLineEditMargin, 0), height};
    if (kind != ControlKind::Option && kind != ControlKind::Button) return {0, 0, width, height};
    QStyleOptionButton opt;
    opt.initFrom(form_);
    // initFrom copies the form's own rectangle, so the control's must be set after it.
    opt.rect = QRect(0, 0, width, height);
    const auto element = kind == ControlKind::Option ? QStyle::SE_RadioButtonContents
                                                     : QStyle::SE_PushButtonContents;
    QRect contents = form_->style()->subElementRect(element, &opt, form_);
    // A push button's caption keeps a little air inside its frame.
    if (kind == ControlKind::Button) contents.adjust(2, 0, -2, 0);
    return {contents.left(), contents.top(), contents.width(), contents.height()};
}

}  // namespace fsf::forms
