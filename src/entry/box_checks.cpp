// Every box of the three data-entry forms, in Tab order, as one row of data
// for its family's rule.
#include "box_checks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "box_rules.h"

namespace fsf {

namespace {

// Length messages.
constexpr std::string_view kOnly2Numbers = "Only 2 numbers are permissible!";
constexpr std::string_view kOnly3Numbers = "Only 3 numbers are permissible!";
constexpr std::string_view kOnly4Numbers = "Only 4 numbers are permissible!";
constexpr std::string_view kOnly5Numbers = "Only 5 numbers are permissible!";
constexpr std::string_view kOnly6Numbers = "Only 6 numbers are permissible!";
constexpr std::string_view kOnly11Numbers = "Only 11 numbers are permissible!";
constexpr std::string_view kOnly3Characters = "Only 3 chgaracters are permissible!";
constexpr std::string_view kOnly7Characters = "Only 7 characters are permissible!";
constexpr std::string_view kOnly9Characters = "Only 9 characters are permissible";
constexpr std::string_view kOnlyOneLetter = "Only one letter is permissible";
// The east/west box of In_2 warns with this wording, the one of In_4 with kOnlyOneLetter.
constexpr std::string_view kOnlyOneLetterTransmitter = "Only one letter permissible";
constexpr std::string_view kOnlyOneNumber = "Only one number is permissible";

// Set messages.
constexpr std::string_view kEOrW = "Only 'E' or 'W' is permissible";
constexpr std::string_view kEOrI = "Only 'E' or 'I' is permissible";
constexpr std::string_view kKOrMOrG = "Only 'k' or 'M' or 'G' is permissible";
constexpr std::string_view kWOrC = "Only 'W' or 'C' is permissible";
constexpr std::string_view k0Or1 = "Only '0' or '1' is permissible";
constexpr std::string_view kYOrN = "Only 'Y' or 'N' is permissible";

// Range messages.
constexpr std::string_view kLatitudeDegrees =
    "Latitude degrees are only allowed to be in the range 0 to 90";
constexpr std::string_view kLatitudeMinutes =
    "Latitude minutes are only allowed to be in the range 0 to 60";
constexpr std::string_view kLatitudeSeconds =
    "Latitude seconds are only allowed to be in the range 0 to 60";
constexpr std::string_view kLongitudeDegrees =
    "Longitude degrees are only allowed to be in the range 0 to 180";
constexpr std::string_view kLongitudeMinutes =
    "Longitude minutes are only allowed to be in the range 0 to 60";
constexpr std::string_view kLongitudeSeconds =
    "Longitude seconds are only allowed to be in the range 0 to 60";
// The limits quoted in the range messages are repeated as numbers in the rules below, which do the
// comparing, so a changed limit has to be changed in both places.
constexpr std::string_view kSiteHeight = "Value outside normal range of -100 to 8880 m!";
constexpr std::string_view kAzimuth = "Only values from 0 to 360 are permissible!";
constexpr std::string_view kElevation = "Only values from -90 to 90 are permissible!";

// These sets test membership, not position. A "-" or "." in the wrong place raises no character
// message; leading_number_value decides how far such a text is read.
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kDigitsPoint = "0123456789.";
constexpr std::string_view kDigitsPointMinus = "0123456789.-";
constexpr std::string_view kDigitsMinus = "0123456789-";

// The parts of a coordinates field, longitude first.
constexpr CoordinateDigitsRule kLongDegrees{0, 3, 180, true, kLongitudeDegrees};
constexpr CoordinateDigitsRule kLongMinutes{4, 2, 60, false, kLongitudeMinutes};
constexpr CoordinateDigitsRule kLongSeconds{6, 2, 60, false, kLongitudeSeconds};
constexpr CoordinateDigitsRule kLatDegrees{8, 2, 90, false, kLatitudeDegrees};
constexpr CoordinateDigitsRule kLatMinutes{11, 2, 60, false, kLatitudeMinutes};
constexpr CoordinateDigitsRule kLatSeconds{13, 2, 60, false, kLatitudeSeconds};

// Offset 3 is the character right after the three longitude degrees. The letter is written into
// the current field text, so the digits around it stay as they are.
constexpr LetterRule east_west(std::string_view length_message) {
    return {"EW", "EW", true, 3, length_message, kEOrW};
}
// The accepted and stored strings are read with the same index and must be equally long. With
// upper-casing on, typing "e" rewrites the box to "E"; that change runs the check nested, and the
// outer run then reads the box again.
constexpr LetterRule kAntennaLetter{"EI", "EI", true, 0, kOnlyOneLetter, kEOrI};
// Either case is taken as typed; kilo is stored small, mega and giga capital.
constexpr LetterRule kUnitLetter{"kKmMgG", "kkMMGG", false, 0, kOnlyOneLetter, kKOrMOrG};
constexpr LetterRule kChannelOccupation{"01", "01", false, 0, kOnlyOneNumber, k0Or1};
constexpr LetterRule kSeaTemperature{"WC", "WC", true, 0, kOnlyOneLetter, kWOrC};
// "Y" allows the Deygout method: the scalar takes the index, 0 for "Y".
constexpr LetterRule kDeygout{"YN", "YN", true, 0, kOnlyOneLetter, kYOrN};

// Four characters are enough for both limits, "-100" and "8880". The "-" has to be allowed as a
// last character because the check runs on every change, and "-" alone is the first step in typing
// "-50".
constexpr RightAlignedRule kSiteHeightRule{4, kDigitsMinus, ValueRange{-100, 8880, kSiteHeight},
                                           kOnly4Numbers};
constexpr RightAlignedRule kAntennaHeight{4, kDigits, std::nullopt, kOnly4Numbers};
constexpr RightAlignedRule kSeaDistance{5, kDigits, std::nullopt, kOnly5Numbers};

// An empty box stores this default. A text shorter than the field's width leaves the field
// cleared, so a half-typed code is not stored.
constexpr TypeCodeRule kTypeCode{"000ND00", kOnly7Characters};

// 45 is stored as "045.0". The point position counts from 1, here the fourth character, and is
// written again after the text has been fitted to the field's width.
constexpr FormattedRule azimuth() {
    FormattedRule r{5, kOnly5Numbers, kDigitsPoint, "000.0", ValueRange{0, 360, kAzimuth}, "000.0"};
    r.point_at = 4;
    return r;
}
// The picture demands two integer digits so that a sign fits into five characters: -5 gives
// "-05.0". A positive 5 gives the four characters "05.0", and the extra zero makes it "005.0".
constexpr FormattedRule elevation() {
    FormattedRule r{
        5, kOnly5Numbers, kDigitsPointMinus, "000.0", ValueRange{-90, 90, kElevation}, "#00.0"};
    r.zero_in_front_of = 4;
    r.point_at = 4;
    return r;
}
// The text is held as a single and printed from 7 significant digits, so 12345.678 is stored as
// "12345.68000". An empty box stores the default given here, not zero.
constexpr FormattedRule frequency() {
    FormattedRule r{11, kOnly11Numbers, kDigitsPoint, "00147.77000", std::nullopt, "00000.00000"};
    r.point_at = 6;
    return r;
}
// Same scheme as the elevation with one more digit: 30 prints as "030.0", five characters, and
// becomes "0030.0", while -30 is "-030.0" already.
constexpr FormattedRule power() {
    FormattedRule r{6, kOnly6Numbers, kDigitsPointMinus, "0000.0", std::nullopt, "#000.0"};
    r.zero_in_front_of = 5;
    r.point_at = 5;
    return r;
}
// 5 prints as "5.0", three characters, and becomes "05.0"; -5 fills the four characters as "-5.0".
constexpr FormattedRule gain() {
    FormattedRule r{4, kOnly4Numbers, kDigitsPointMinus, "00.0", std::nullopt, "#0.0"};
    r.zero_in_front_of = 3;
    r.point_at = 3;
    return r;
}
// The picture has no decimals, so 12.5 is stored as "00013". An empty box stores a zero padded
// with blanks, a typed 0 stores "00000".
constexpr FormattedRule kServiceArea{5,       kOnly5Numbers, kDigitsPoint,
                                     "    0", std::nullopt,  "00000"};
constexpr FormattedRule kDepolarization{4,      kOnly4Numbers, kDigitsPointMinus,
                                        "00.0", std::nullopt,  "00.0"};
// Short results get a blank in front where the elevation gets a zero: 15 is stored as " 15.0", -5
// as "-05.0". An empty box stores the empty text, not a zero value.
constexpr FormattedRule permissible_field_strength() {
    FormattedRule r{5, kOnly5Numbers, kDigitsPointMinus, "", std::nullopt, "#00.0"};
    r.rebuilt_around_point = true;
    return r;
}
constexpr FormattedRule kCorrectionFactor{2, kOnly2Numbers, kDigits, "", std::nullopt, "00"};
constexpr FormattedRule kCrossBorderRange{3, kOnly3Numbers, kDigits, "", std::nullopt, "000"};

// One to three characters change nothing in the field, so the former designation stays until the
// fourth character is typed.
constexpr DesignationRule kDesignation{4, "14K0", kOnly9Characters};
constexpr CountryCodeRule kCountryCode{3, kOnly3Characters};
// Too long a text is reported but still sets the scalar, as "1234" sets 1234; an empty box sets 0.
constexpr BorderDistanceRule kBorderDistance{3, kDigits, kOnly3Numbers};

// The target has to suit the rule: a border distance needs a scalar, a letter takes either kind,
// and the other rules need a field. A row that breaks this compiles, but its check does nothing.
struct BoxRow {
    DataForm form;
    ControlId box;
    BoxTarget target;
    BoxRule rule;
};

// The two overloads fill exactly one side of the target, chosen by the type of the argument.
BoxTarget to(Field f) { return {f, std::nullopt}; }
BoxTarget to(Scalar s) { return {std::nullopt, s}; }

// All seven boxes share one field and differ in the characters they write. The letter comes second
// because the Tab order follows the field's layout.
std::vector<BoxRow> coordinate_rows(DataForm form, Field field, std::string_view letter_length) {
    return {
        {form, ControlId::LONG_D, to(field), kLongDegrees},
        {form, ControlId::E_W, to(field), east_west(letter_length)},
        {form, ControlId::LONG_M, to(field), kLongMinutes},
        {form, ControlId::LONG_S, to(field), kLongSeconds},
        {form, ControlId::LAT_D, to(field), kLatDegrees},
        {form, ControlId::LAT_M, to(field), kLatMinutes},
        {form, ControlId::LAT_S, to(field), kLatSeconds},
    };
}

// Row order matters, since box_listing passes it on as the Tab order. A box name alone does not
// identify a row: I_PFS and I_CFD aside, names such as LONG_D occur on two forms, so lookups
// compare form and box together.
std::vector<BoxRow> make_rows() {
    using enum DataForm;
    std::vector<BoxRow> rows;
    auto add = [&rows](std::vector<BoxRow> more) {
        rows.insert(rows.end(), more.begin(), more.end());
    };

    add(coordinate_rows(In_2, Field::TX_COORD, kOnlyOneLetterTransmitter));
    add({
        {In_2, ControlId::H_TX, to(Field::H_TX), kSiteHeightRule},
        {In_2, ControlId::TX_HANT, to(Field::TX_HANT), kAntennaHeight},
        {In_2, ControlId::TX_ATH, to(Field::TX_ATH), kTypeCode},
        {In_2, ControlId::TX_AZ, to(Field::TX_AZ), azimuth()},
        {In_2, ControlId::TX_ATV, to(Field::TX_ATV), kTypeCode},
        {In_2, ControlId::TX_EL, to(Field::TX_EL), elevation()},
        {In_2, ControlId::TX_P, to(Field::TX_P), power()},
        {In_2, ControlId::TX_EI, to(Field::TX_EI), kAntennaLetter},
        {In_2, ControlId::TX_F, to(Field::TX_F), frequency()},
        {In_2, ControlId::TX_FE, to(Field::TX_FE), kUnitLetter},
        {In_2, ControlId::TX_C, to(Field::TX_C), kChannelOccupation},
        {In_2, ControlId::DSEA_I, to(Field::DSEA_I), kSeaDistance},
        {In_2, ControlId::S_TEMP, to(Field::S_TEMP), kSeaTemperature},
        {In_2, ControlId::TX_SA, to(Field::TX_SA), kServiceArea},
    });

    add({
        {In_3, ControlId::B_DIST, to(Scalar::B_DIST), kBorderDistance},
        {In_3, ControlId::C_FR, to(Field::C_FR), kCountryCode},
        {In_3, ControlId::C_TO, to(Field::C_TO), kCountryCode},
        {In_3, ControlId::I_PFS, to(Field::I_PFS), permissible_field_strength()},
        {In_3, ControlId::I_MCR, to(Field::I_MCR), kCrossBorderRange},
    });

    add({{In_4, ControlId::D_YN, to(Scalar::D_YN), kDeygout}});
    add(coordinate_rows(In_4, Field::RX_COORD, kOnlyOneLetter));
    add({
        {In_4, ControlId::H_RX, to(Field::H_RX), kSiteHeightRule},
        {In_4, ControlId::RX_HANT, to(Field::RX_HANT), kAntennaHeight},
        {In_4, ControlId::RX_ATH, to(Field::RX_ATH), kTypeCode},
        {In_4, ControlId::RX_AZ, to(Field::RX_AZ), azimuth()},
        {In_4, ControlId::RX_ATV, to(Field::RX_ATV), kTypeCode},
        {In_4, ControlId::RX_EL, to(Field::RX_EL), elevation()},
        {In_4, ControlId::RX_F, to(Field::RX_F), frequency()},
        {In_4, ControlId::RX_FE, to(Field::RX_FE), kUnitLetter},
        {In_4, ControlId::RX_GA, to(Field::RX_GA), gain()},
        {In_4, ControlId::RX_EI, to(Field::RX_EI), kAntennaLetter},
        {In_4, ControlId::DOA_TX, to(Field::DOA_TX), kDesignation},
        {In_4, ControlId::DOA_RX, to(Field::DOA_RX), kDesignation},
        {In_4, ControlId::RX_SA, to(Field::RX_SA), kServiceArea},
        {In_4, ControlId::I_PFS, to(Field::I_PFS), permissible_field_strength()},
        {In_4, ControlId::DP_L, to(Field::DP_L), kDepolarization},
        {In_4, ControlId::I_CFD, to(Field::I_CFD), kCorrectionFactor},
    });
    return rows;
}

// Built on the first call and constant from then on. The checks handed out by box_check keep
// references to its rows, so the table must not be rebuilt or resized.
const std::vector<BoxRow>& rows() {
    static const std::vector<BoxRow> table = make_rows();
    return table;
}

// One run of a check shows the same message at most this many times in a
// row and drops the rest: a long paste would otherwise open one modal
// message per character and lock the user out. No text within its box's
// length limit loses a message to this, except in the frequency boxes,
// where eleven wrong characters now show ten messages.
constexpr std::size_t kMostRepeats = 10;

// The messages of one run, with the repeats beyond kMostRepeats dropped.
class RunMessages : public Messages {
  public:
    explicit RunMessages(Messages& shown) : shown_(shown) {}
    void show(std::string_view text) override {
        // Once a text has passed the limit it stays silent for the rest of the run, even if a
        // different message in between restarts the count. Of twelve equal messages in a row, ten
        // are shown, the eleventh is noted as silenced and the twelfth ends here.
        if (std::find(silenced_.begin(), silenced_.end(), text) != silenced_.end()) return;
        if (text == last_) {
            ++repeats_;
        } else {
            last_ = std::string(text);
            repeats_ = 1;
        }
        if (repeats_ > kMostRepeats) {
            silenced_.push_back(last_);
            return;
        }
        shown_.show(text);
    }

  private:
    Messages& shown_;
    std::string last_;
    std::size_t repeats_ = 0;
    std::vector<std::string> silenced_;
};

// A check rewrites its box at most once per run, and the nested run finds
// nothing more to rewrite. Should a box hand back a text other than the one
// written, the nesting still ends here instead of exhausting the stack.
constexpr int kDeepestNesting = 8;

}  // namespace

BoxCheck box_check(DataForm form, ControlId box, CalculationCase& c, Messages& messages) {
    for (const BoxRow& row : rows()) {
        if (row.form != form || row.box != box) continue;
        // Shared ownership lets copies of the returned function count their nesting together, and
        // keeps the counter alive as long as one copy exists.
        auto depth = std::make_shared<int>(0);
        return [&row, &c, &messages, depth](Box& box) {
            if (*depth >= kDeepestNesting) return;
            ++*depth;
            // The destructor lowers the count on every way out, including an exception from the
            // rule; otherwise the check would stop working after eight such exits.
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{*depth};
            // Created anew for each run, so a nested run counts its repeats separately from the
            // run that caused it.
            RunMessages run_messages(messages);
            run_box_rule(row.rule, row.target, box, c, run_messages);
        };
    }
    // Calling an empty std::function throws, so callers have to test the result first.
    return {};
}

const std::vector<BoxListing>& box_listing() {
    static const std::vector<BoxListing> listing = [] {
        std::vector<BoxListing> out;
        for (const BoxRow& row : rows()) {
            std::optional<std::pair<std::size_t, std::size_t>> part;
            // Other letter boxes use LetterRule too, with position 0 in a field of their own, and
            // must not be listed as owning a coordinate character. A target without a field
            // compares unequal to both. LAT_M is listed with offset 11 and width 2, E_W with 3 and
            // 1.
            const bool coordinates =
                row.target.field == Field::TX_COORD || row.target.field == Field::RX_COORD;
            if (const auto* digits = std::get_if<CoordinateDigitsRule>(&row.rule)) {
                part = {{digits->first, digits->width}};
            } else if (const auto* letter = std::get_if<LetterRule>(&row.rule);
                       letter && coordinates) {
                part = {{letter->position, 1}};
            }
            out.push_back({row.form, row.box, row.target.field, row.target.scalar, part});
        }
        return out;
    }();
    return listing;
}

}  // namespace fsf
