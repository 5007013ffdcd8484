// Reading the interface record: where each field is, and how the stand-in
// turns the fixed-width texts into numbers and positions. Every reader works
// on a view of the 459 counted bytes and never reads past them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stand_in {

inline constexpr std::size_t kRecordLength = 459;

// 1-based position and width of a field in the record.
struct FieldPlace {
    std::size_t position;
    std::size_t width;
};

namespace place {
inline constexpr FieldPlace TX_COORD{1, 15}, RX_COORD{16, 15}, H_TX{31, 4}, H_RX{35, 4};
inline constexpr FieldPlace TX_ATH{39, 7}, TX_ATV{46, 7}, TX_AZ{53, 5}, TX_EL{58, 5};
inline constexpr FieldPlace TX_HANT{63, 4}, RX_HANT{67, 4}, TX_EI{71, 1}, TX_P{72, 6};
inline constexpr FieldPlace TX_F{78, 11}, TX_FE{89, 1}, TX_C{90, 1}, S_TEMP{91, 1};
inline constexpr FieldPlace TX_SA{92, 5}, RX_SA{97, 5}, DSEA_I{102, 5}, RX_F{107, 11};
inline constexpr FieldPlace RX_FE{118, 1}, DOA_RX{119, 9}, DOA_TX{128, 9}, RX_ATH{137, 7};
inline constexpr FieldPlace RX_ATV{144, 7}, RX_AZ{151, 5}, RX_EL{156, 5}, RX_EI{161, 1};
inline constexpr FieldPlace RX_GA{162, 4}, DP_L{166, 4}, I_PFS{170, 5}, I_CFD{175, 2};
inline constexpr FieldPlace C_TO{177, 3}, C_FR{180, 3}, I_MCR{183, 3}, TOPO_PATH{186, 63};
inline constexpr FieldPlace BORDER_PATH{249, 63}, MORPHO_PATH{312, 63};
// The output area.
inline constexpr FieldPlace VERSION_NO{375, 6}, LINE_POINT{387, 15}, TX_CALC{402, 15};
inline constexpr FieldPlace RX_CALC{417, 15}, INFO_FLAGS{432, 27};
}  // namespace place

// The 459 counted bytes of the record, read-only.
class Record {
  public:
    explicit Record(const char* bytes) : bytes_(bytes) {}
    std::string_view field(FieldPlace place) const {
        return {bytes_ + place.position - 1, place.width};
    }

  private:
    const char* bytes_;
};

std::string_view trimmed(std::string_view text);
bool is_blank(std::string_view text);

// A decimal number with an optional sign and at most one point, optionally
// surrounded by spaces; anything else (two points, a letter, a sign inside)
// is not a number.
std::optional<double> decimal_number(std::string_view text);
// A whole number of digits with an optional leading "-", optionally
// surrounded by spaces.
std::optional<long> whole_number(std::string_view text);

// A position in degrees, with east and north positive.
struct Position {
    double longitude = 0;
    double latitude = 0;
};

// The longitude part "DDDHMMSS" (H is "E" or "W") and the latitude part
// "DDHMMSS" (H is "N" or "S"). Minutes and seconds may be 0 to 60, as the
// entry boxes allow; the whole angle is at most 180 or 90 degrees.
std::optional<double> longitude_part(std::string_view text);
std::optional<double> latitude_part(std::string_view text);
// The 15 characters of TX_COORD or RX_COORD.
std::optional<Position> coordinates(std::string_view text);
// The same 15-character layout, rounded to whole seconds.
std::string coordinates_text(Position position);

}  // namespace stand_in
