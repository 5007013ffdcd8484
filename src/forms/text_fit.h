// Choosing a font at which a caption shows whole in the place the form's
// table gives it.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace fsf::forms {

struct TextFit {
    QFont font;
    bool wrap = false;
    bool fits = false;
};

// The largest font, not above `base`, at which `text` fits into `space`
// (widthwise and heightwise): on one line, or, where `may_wrap`, broken at
// blanks. With `keep_size` the point size stays and the font is narrowed
// first; the size gives way only when no narrowing is enough.
TextFit fit_text(const QFont& base, const QString& text, QSize space, bool may_wrap,
                 bool keep_size = false);

// Whether `text` in `font` fits `space`.
bool text_fits(const QFont& font, const QString& text, QSize space, bool wrap);

}  // namespace fsf::forms
