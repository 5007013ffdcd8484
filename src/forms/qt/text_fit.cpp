#include "text_fit.h"

#include <QFontMetrics>

#include "qt_adapters.h"

namespace fsf::forms {

QFont QtTextMeasure::font(const CaptionFit& fit) const {
    QFont f = base_;
    f.setPointSizeF(fit.point_size);
    if (fit.stretch != 100) f.setStretch(fit.stretch);
    return f;
}

TextExtent QtTextMeasure::extent(std::string_view text, double point_size, int stretch,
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

}  // namespace fsf::forms
