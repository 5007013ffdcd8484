// The forms' type on Windows: fonts made through GDI and texts measured as
// the static, button and edit controls draw them, for the one rule of type
// sizes that every front end shares.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "caption_fit.h"

namespace fsf::forms {

// The system's dialog font, the family of the forms where none of narrow
// metrics is installed.
inline constexpr const wchar_t* kDialogFamily = L"MS Shell Dlg 2";

// The family of the forms: the tables were drawn for an 8-point dialog font
// of narrow metrics, so the first installed family of such metrics, in the
// order the Qt program chooses it, else the system's dialog font. Found once.
const std::wstring& form_family();
// Wait's red line, in the family its form names.
inline constexpr const wchar_t* kAlarmFamily = L"MS Sans Serif";

// Every font of the forms, made once for each family, size and narrowing and
// kept for the program's run. Sizes are in points at the screen's logical
// dots per inch.
class GdiFonts {
  public:
    explicit GdiFonts(double dpi);
    ~GdiFonts();
    GdiFonts(const GdiFonts&) = delete;
    GdiFonts& operator=(const GdiFonts&) = delete;

    HFONT font(const std::wstring& family, double point_size, int stretch = 100);
    double dpi() const { return dpi_; }
    // A memory device context of the screen, for measuring.
    HDC measuring_dc() const { return dc_; }
    // One past the last column that `text` inks when drawn in `format` into
    // a rectangle `width` x `height` with the font selected, the ink free to
    // run past the rectangle's right edge.
    int ink_right(const std::wstring& text, UINT format, int width, int height);

  private:
    double dpi_;
    HDC dc_;
    // Where ink_right draws: white, 32 bits a pixel, grown as needed.
    HBITMAP canvas_ = nullptr;
    void* pixels_ = nullptr;
    int canvas_width_ = 0, canvas_height_ = 0;
    // Family, tenths of a point, stretch.
    std::map<std::tuple<std::wstring, int, int>, HFONT> fonts_;
};

// The room a result box keeps clear on either side of its text: set on the
// edit control, so that the rule of type sizes measures against the room
// the control draws in.
int result_box_margin(double dpi);

// The rule of type sizes measuring with GDI in one family.
class GdiCaptionToolkit : public CaptionToolkit {
  public:
    GdiCaptionToolkit(GdiFonts& fonts, std::wstring family)
        : fonts_(fonts), family_(std::move(family)) {}

    TextExtent extent(std::string_view text, double point_size, int stretch,
                      int wrap_width) const override;
    TextExtent cut_extent(std::string_view beginning, double point_size) const override;
    PixelRect caption_area(ControlKind kind, int width, int height) const override;

    // The text drawn for a value: its beginning and the cut sign where it
    // is cut, else the whole.
    static std::wstring drawn(std::string_view value, const ValueFit& fit);

    HFONT font(const CaptionFit& fit) const {
        return fonts_.font(family_, fit.point_size, fit.stretch);
    }

  private:
    TextExtent wide_extent(const std::wstring& wide, double point_size, int stretch,
                           int wrap_width) const;
    GdiFonts& fonts_;
    std::wstring family_;
};

}  // namespace fsf::forms
