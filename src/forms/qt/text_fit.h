// Measuring the forms' captions in the toolkit's fonts, for the program's
// one rule of type sizes (caption_fit.h).
#pragma once

#include <QFont>

#include "caption_fit.h"

namespace fsf::forms {

class QtTextMeasure : public TextMeasure {
  public:
    explicit QtTextMeasure(QFont base) : base_(std::move(base)) {}
    TextExtent extent(std::string_view text, double point_size, int stretch,
                      int wrap_width) const override;
    // `base_` at the size and stretch of a fit.
    QFont font(const CaptionFit& fit) const;

  private:
    QFont base_;
};

}  // namespace fsf::forms
