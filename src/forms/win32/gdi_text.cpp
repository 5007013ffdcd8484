#include "gdi_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>

#include "platform_text.h"

namespace fsf::forms {

namespace {

int scaled(int pixels_at_96, double dpi) {
    return static_cast<int>(std::lround(pixels_at_96 * dpi / 96.0));
}

int CALLBACK note_family(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Whether GDI has the family itself, not a substitute for it.
bool installed(const wchar_t* family) {
    HDC screen = GetDC(nullptr);
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(lf.lfFaceName, family, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(screen, &lf, &note_family, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace

const std::wstring& form_family() {
    static const std::wstring family = [] {
        for (const wchar_t* f :
             {L"Liberation Sans Narrow", L"Arial Narrow", L"Nimbus Sans Narrow", L"Liberation Sans",
              L"Arimo", L"Arial", L"Nimbus Sans", L"Helvetica"}) {
            if (installed(f)) return std::wstring(f);
        }
        return std::wstring(kDialogFamily);
    }();
    return family;
}

GdiFonts::GdiFonts(double dpi) : dpi_(dpi), dc_(CreateCompatibleDC(nullptr)) {}

GdiFonts::~GdiFonts() {
    for (auto& [key, font] : fonts_) DeleteObject(font);
    if (dc_) DeleteDC(dc_);
    if (canvas_) DeleteObject(canvas_);
}

int GdiFonts::ink_right(const std::wstring& text, UINT format, int width, int height) {
    // Room beyond the rectangle for ink that runs past it: a few per cent
    // of a line is what has been seen.
    const int want_width = width + width / 4 + 64;
    const int want_height = std::max(height, 1);
    if (want_width > canvas_width_ || want_height > canvas_height_) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = std::max(want_width, canvas_width_);
        info.bmiHeader.biHeight = -std::max(want_height, canvas_height_);  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP made = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!made) return 0;
        SelectObject(dc_, made);
        if (canvas_) DeleteObject(canvas_);
        canvas_ = made;
        pixels_ = bits;
        canvas_width_ = info.bmiHeader.biWidth;
        canvas_height_ = -info.bmiHeader.biHeight;
    }
    GdiFlush();
    auto* row0 = static_cast<std::uint32_t*>(pixels_);
    for (int y = 0; y < want_height; ++y) {
        std::fill_n(row0 + static_cast<std::size_t>(y) * canvas_width_, want_width, 0xFFFFFFFFu);
    }
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkMode(dc_, TRANSPARENT);
    RECT r{0, 0, width, height};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOCLIP);
    GdiFlush();
    // Ink: a pixel clearly darker than the paper; the faint edge of a
    // smoothed glyph does not count.
    for (int x = want_width - 1; x >= 0; --x) {
        for (int y = 0; y < want_height; ++y) {
            const std::uint32_t p = row0[static_cast<std::size_t>(y) * canvas_width_ + x];
            if ((p & 0xFF) < 0x80 || ((p >> 8) & 0xFF) < 0x80 || ((p >> 16) & 0xFF) < 0x80)
                return x + 1;
        }
    }
    return 0;
}

HFONT GdiFonts::font(const std::wstring& family, double point_size, int stretch) {
    const auto key =
        std::make_tuple(family, static_cast<int>(std::lround(point_size * 10)), stretch);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    LOGFONTW lf{};
    lf.lfHeight = -static_cast<LONG>(std::lround(point_size * dpi_ / 72.0));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    std::wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    if (stretch != 100) {
        // Narrowed glyphs: a share of the normal font's average width.
        TEXTMETRICW tm{};
        const HGDIOBJ old = SelectObject(dc_, font(family, point_size, 100));
        GetTextMetricsW(dc_, &tm);
        SelectObject(dc_, old);
        lf.lfWidth = std::max<LONG>(1, std::lround(tm.tmAveCharWidth * stretch / 100.0));
    }
    HFONT made = CreateFontIndirectW(&lf);
    fonts_.emplace(key, made);
    return made;
}

int result_box_margin(double dpi) { return scaled(2, dpi); }

std::wstring GdiCaptionToolkit::drawn(std::string_view value, const ValueFit& fit) {
    if (!fit.cut) return wide_from_text(value);
    return wide_from_text(value.substr(0, fit.shown)) + static_cast<wchar_t>(kCutSign);
}

TextExtent GdiCaptionToolkit::cut_extent(std::string_view beginning, double point_size) const {
    return wide_extent(wide_from_text(beginning) + static_cast<wchar_t>(kCutSign), point_size, 100,
                       0);
}

TextExtent GdiCaptionToolkit::extent(std::string_view text, double point_size, int stretch,
                                     int wrap_width) const {
    return wide_extent(wide_from_text(text), point_size, stretch, wrap_width);
}

TextExtent GdiCaptionToolkit::wide_extent(const std::wstring& wide, double point_size, int stretch,
                                          int wrap_width) const {
    const HDC dc = fonts_.measuring_dc();
    const HGDIOBJ old = SelectObject(dc, fonts_.font(family_, point_size, stretch));
    RECT r{0, 0, wrap_width > 0 ? wrap_width : 1 << 20, 1 << 20};
    // As the static control draws its text (tabs expanded, '&' shown as it
    // is), on one line or broken at blanks.
    const UINT format =
        DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | (wrap_width > 0 ? DT_WORDBREAK : 0);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format);
    // The width as drawn, too: wine's GDI draws some texts wider than it
    // measures them, and a caption must show whole as it is drawn.
    const int ink = fonts_.ink_right(wide, format & ~static_cast<UINT>(DT_CALCRECT),
                                     wrap_width > 0 ? wrap_width : r.right, r.bottom);
    SelectObject(dc, old);
    return {std::max<int>(r.right - r.left, ink), r.bottom - r.top};
}

PixelRect GdiCaptionToolkit::caption_area(ControlKind kind, int width, int height) const {
    const double dpi = fonts_.dpi();
    if (kind == ControlKind::Option) {
        // Right of the round indicator and the gap after it; the focus
        // frame drawn round the caption takes a pixel on either side.
        const int left = scaled(13 + 4, dpi);
        const int air = scaled(1, dpi);
        return {left + air, 0, std::max(width - left - 2 * air, 0), height};
    }
    if (kind == ControlKind::Button) {
        // Within the raised frame and the focus frame inside it.
        const int x = scaled(4, dpi);
        const int y = scaled(3, dpi);
        return {x, y, std::max(width - 2 * x, 0), std::max(height - 2 * y, 0)};
    }
    if (kind == ControlKind::TextBox) {
        const int margin = result_box_margin(dpi);
        return {margin, 0, std::max(width - 2 * margin, 0), height};
    }
    return {0, 0, width, height};
}

}  // namespace fsf::forms
