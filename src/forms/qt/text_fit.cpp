#include "text_fit.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "qt_adapters.h"

namespace fsf::forms {

QFont QtCaptionToolkit::font(const CaptionFit& fit) const {
    QFont f = base_;
    f.setPointSizeF(fit.point_size);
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
    const QRect drawn = fm.boundingRect(QRect(0, 0, wrap_width > 0 ? wrap_width : 1 << 20, 1 << 20),
                                        flags, from_latin1(text));
    return {drawn.width(), drawn.height()};
}

PixelRect QtCaptionToolkit::caption_area(ControlKind kind, int width, int height) const {
    if (kind != ControlKind::Option && kind != ControlKind::Button) return {0, 0, width, height};
    QStyleOptionButton opt;
    opt.initFrom(form_);
    opt.rect = QRect(0, 0, width, height);
    const auto element = kind == ControlKind::Option ? QStyle::SE_RadioButtonContents
                                                     : QStyle::SE_PushButtonContents;
    QRect contents = form_->style()->subElementRect(element, &opt, form_);
    // A push button's caption keeps a little air inside its frame.
    if (kind == ControlKind::Button) contents.adjust(2, 0, -2, 0);
    return {contents.left(), contents.top(), contents.width(), contents.height()};
}

}  // namespace fsf::forms
