// Measuring the forms' captions in the toolkit's fonts, for the program's
// one rule of type sizes (caption_fit.h).
#pragma once

#include <QFont>

#include "caption_fit.h"

class QWidget;

namespace fsf::forms {

// The toolkit's side of fitting a form's captions: texts measured in the
// form's font, the caption areas of the widgets in the form's style.
class QtCaptionToolkit : public CaptionToolkit {
  public:
    QtCaptionToolkit(QFont base, const QWidget* form) : base_(std::move(base)), form_(form) {}
    TextExtent extent(std::string_view text, double point_size, int stretch,
                      int wrap_width) const override;
    TextExtent cut_extent(std::string_view beginning, double point_size) const override;
    PixelRect caption_area(ControlKind kind, int width, int height) const override;
    // The form's font at the size and stretch of a fit.
    QFont font(const CaptionFit& fit) const;
    // The text drawn for a value: its beginning and the cut sign where it
    // is cut, else the whole.
    static QString drawn(std::string_view value, const ValueFit& fit);

  private:
    QFont base_;
    const QWidget* form_;
};

}  // namespace fsf::forms
