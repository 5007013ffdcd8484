/*
 * Finds a caption's font by trial: fit_text measures candidates with text_fits and returns the
 * first that fits, so the order of tries ranks narrowing, wrapping and shrinking.
 */
#include "text_fit.h"

#include <QFontInfo>
#include <QFontMetrics>

namespace fsf::forms {

namespace {
constexpr double kSmallestPointSize = 6.0;
constexpr double kStep = 0.5;
}  // namespace

bool text_fits(const QFont& font, const QString& text, QSize space, bool wrap) {
    if (space.width() <= 0 || space.height() <= 0) return text.isEmpty();
    const QFontMetrics fm(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
    // The rectangle is practically unbounded in height, so wrapped text reports its full height
    // for the comparison below.
    const QRect drawn = fm.boundingRect(QRect(0, 0, space.width(), 1 << 20), flags, text);
    return drawn.width() <= space.width() && drawn.height() <= space.height();
}

TextFit fit_text(const QFont& base, const QString& text, QSize space, bool may_wrap,
                 bool keep_size) {
    double size = base.pointSizeF();
    // A font set in pixels reports -1 points; QFontInfo gives its resolved size.
    if (size <= 0) size = QFontInfo(base).pointSizeF();

    if (keep_size) {
        for (int stretch = 100; stretch >= 70; stretch -= 5) {
            QFont f = base;
            f.setStretch(stretch);
            if (text_fits(f, text, space, false)) return {f, false, true};
        }
    }
    for (double s = size; s >= kSmallestPointSize - 1e-9; s -= kStep) {
        QFont f = base;
        f.setPointSizeF(s);
        if (text_fits(f, text, space, false)) return {f, false, true};
        // Wrapping at this size beats one line at the next: 9 pt on two lines wins over 8.5 on
        // one.
        if (may_wrap && text_fits(f, text, space, true)) return {f, true, true};
    }
    QFont smallest = base;
    smallest.setPointSizeF(kSmallestPointSize);
    return {smallest, may_wrap, false};
}

}  // namespace fsf::forms
