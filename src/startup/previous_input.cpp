#include "previous_input.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "box_checks.h"
#include "item_reader.h"
#include "last_input_file.h"
#include "platform_text.h"
#include "startup.h"

namespace fsf {

namespace {

constexpr std::string_view kNothingChanged = " Nothing has been changed.";
constexpr std::string_view kEndsEarly = "it ends before the stored input is complete";

// A '+' is taken, but only as the one sign.
std::string_view without_plus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        return text.substr(1);
    }
    return text;
}

// How a value is quoted in a message: a long or strange item is cut short.
std::string shown_value(std::string_view text) {
    constexpr std::size_t kShown = 20;
    std::string out = "'";
    out += text.substr(0, kShown);
    if (text.size() > kShown) out += "...";
    out += "'";
    return out;
}

// The fields other than the coordinates, in the order their boxes are
// written. An optional value left blank is not written into its box, which
// then stays empty, meaning "the library's own value". Which boxes show a
// field is the box rules' listing: the recall keeps no layout of its own.
struct RecalledField {
    Field field;
    bool only_when_not_blank;
};

constexpr RecalledField kRecalledFields[] = {
    {Field::H_TX, true},     {Field::H_RX, true},     {Field::TX_ATH, false},
    {Field::TX_ATV, false},  {Field::TX_AZ, false},   {Field::TX_EL, false},
    {Field::TX_HANT, false}, {Field::RX_HANT, false}, {Field::TX_EI, false},
    {Field::TX_P, false},    {Field::TX_F, false},    {Field::TX_FE, false},
    {Field::TX_C, false},    {Field::S_TEMP, false},  {Field::TX_SA, false},
    {Field::RX_SA, false},   {Field::DSEA_I, true},   {Field::RX_F, false},
    {Field::RX_FE, false},   {Field::DOA_RX, false},  {Field::DOA_TX, false},
    {Field::RX_ATH, false},  {Field::RX_ATV, false},  {Field::RX_AZ, false},
    {Field::RX_EL, false},   {Field::RX_EI, false},   {Field::RX_GA, false},
    {Field::DP_L, false},    {Field::I_PFS, true},    {Field::I_CFD, true},
    {Field::C_TO, false},    {Field::C_FR, false},    {Field::I_MCR, true},
};

std::string_view record_part(const std::string& record, Field f) {
    return std::string_view(record).substr(position(f) - 1, definition(f).width);
}

bool all_blanks(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

void write_coordinates(CalculationCase& c, FormBoxes& boxes, DataForm form, Field field,
                       const std::string& record) {
    std::string_view stored = record_part(record, field);
    c.set(field, stored);
    // Each box of the coordinates gets the part of the field that its own
    // check writes.
    for (const BoxListing& listed : box_listing()) {
        if (listed.form != form || listed.field != field || !listed.coordinate_part) continue;
        const auto [offset, width] = *listed.coordinate_part;
        boxes.box(form, listed.box).set_text(stored.substr(offset, width));
    }
}

}  // namespace

NumberProblem whole_number(std::string_view text, std::int32_t& value) {
    text = without_plus(text);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        return NumberProblem::OutOfRange;
    }
    if (ec != std::errc{} || end != text.data() + text.size()) return NumberProblem::NotANumber;
    value = v;
    return NumberProblem::None;
}

NumberProblem decimal_number(std::string_view text, double& value) {
    text = without_plus(text);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
        return NumberProblem::OutOfRange;
    }
    if (ec != std::errc{} || end != text.data() + text.size()) return NumberProblem::NotANumber;
    // "inf" and "nan" are read by the conversion but are no decimal numbers.
    if (!std::isfinite(v)) return NumberProblem::NotANumber;
    value = v;
    return NumberProblem::None;
}

Outcome<StoredInput> read_stored_input(std::string_view bytes) {
    ItemReader reader(bytes);
    return read_stored_input(reader);
}

Outcome<StoredInput> read_stored_input(ItemReader& reader) {
    StoredInput in;

    // More characters than any number of the first line needs; what is longer
    // is no number that the file's writer could have put there.
    constexpr std::size_t kLongestNumber = 64;
    auto too_long = [](std::string_view name, const KeptItem& item) {
        return std::string(name) + " is " + shown_value(item.text) +
               ", which is too long to be read as a number";
    };

    struct Whole {
        std::string_view name;
        std::int32_t& value;
    };
    for (Whole w : {Whole{"CMODE", in.CMODE}, Whole{"D_YN", in.D_YN}, Whole{"B_DIST", in.B_DIST}}) {
        std::optional<KeptItem> item = reader.next_kept(kLongestNumber);
        if (!item) {
            return Failure{std::string(kEndsEarly)};
        }
        if (item->longer) {
            return Failure{too_long(w.name, *item)};
        }
        switch (whole_number(item->text, w.value)) {
            case NumberProblem::None:
                break;
            case NumberProblem::NotANumber:
                return Failure{std::string(w.name) + " is " + shown_value(item->text) +
                               ", which is not a whole number"};
            case NumberProblem::OutOfRange:
                return Failure{std::string(w.name) + " is " + shown_value(item->text) +
                               ", which lies outside the range from -2147483648 to 2147483647"};
        }
    }

    std::optional<KeptItem> par4 = reader.next_kept(kLongestNumber);
    if (!par4) {
        return Failure{std::string(kEndsEarly)};
    }
    if (par4->longer) {
        return Failure{too_long("PAR4", *par4)};
    }
    switch (decimal_number(par4->text, in.PAR4)) {
        case NumberProblem::None:
            break;
        case NumberProblem::NotANumber:
            return Failure{"PAR4 is " + shown_value(par4->text) + ", which is not a number"};
        case NumberProblem::OutOfRange:
            return Failure{"PAR4 is " + shown_value(par4->text) +
                           ", which is too large or too small a number to be held"};
    }

    // The stored record is the last thing written, and complete when its
    // line end follows. An editor may save the file without that line end:
    // a record closed by its quote then serves when it holds all its 185
    // characters. A shorter one does not, since a file cut right after the
    // first quote of a doubled one inside the record looks just like it.
    std::optional<KeptItem> record = reader.next_kept(kStoredLength);
    const bool closed_whole =
        record && record->shape.quoted && record->text.size() == kStoredLength;
    if (!record || (record->shape.end == ItemEnd::EndOfText && !closed_whole)) {
        return Failure{std::string(kEndsEarly)};
    }
    in.record = fixed_width(record->text, kStoredLength);
    return in;
}

bool recall_previous_input(CalculationCase& c, const std::filesystem::path& program_dir,
                           FormBoxes& boxes, Messages& messages) {
    return recall_input_file(c, recalled_input_path(program_dir), boxes, messages);
}

bool recall_input_file(CalculationCase& c, const std::filesystem::path& file, FormBoxes& boxes,
                       Messages& messages) {
    const std::string name = path_text(file);

    // Everything is read and checked first: a file that cannot serve leaves
    // the calculation case and every box as they were. The file is read only
    // up to the end of the stored record.
    FileSource content = FileSource::open(file);
    std::string problem;
    if (const auto& opened = content.opened(); !opened) {
        switch (opened.failure().why) {
            case platform::NotOpened::Why::missing:
                problem = "No previous input was found: the file " + name + " is missing.";
                break;
            case platform::NotOpened::Why::not_a_file:
                problem = "No previous input was found: " + name + " is not a file.";
                break;
            case platform::NotOpened::Why::unreadable:
                problem = "The previous input could not be read from " + name + ": " +
                          reason_of(opened) + ".";
                break;
        }
    }
    std::optional<Outcome<StoredInput>> read;
    if (problem.empty()) {
        ItemReader reader(content);
        read.emplace(read_stored_input(reader));
        if (!reader.reading()) {
            problem = "The previous input could not be read from " + name + ": " +
                      reason_of(reader.reading()) + ".";
        } else if (!*read) {
            problem =
                "The previous input in " + name + " cannot be used: " + reason_of(*read) + ".";
        }
    }
    if (!problem.empty()) {
        messages.show(problem + std::string(kNothingChanged));
        return false;
    }
    recall_stored_input(c, **read, boxes);
    return true;
}

void recall_stored_input(CalculationCase& c, const StoredInput& in, FormBoxes& boxes) {
    c.CMODE = in.CMODE;
    c.D_YN = in.D_YN;
    c.B_DIST = in.B_DIST;
    c.PAR4 = in.PAR4;

    // The box shows "Y" since start-up: a stored 0 changes nothing, anything
    // else shows "N" and its check makes D_YN 1.
    boxes.box(DataForm::In_4, ControlId::D_YN).set_text(in.D_YN == 0 ? "Y" : "N");

    write_coordinates(c, boxes, DataForm::In_2, Field::TX_COORD, in.record);
    write_coordinates(c, boxes, DataForm::In_4, Field::RX_COORD, in.record);

    for (const RecalledField& row : kRecalledFields) {
        std::string_view stored = record_part(in.record, row.field);
        c.set(row.field, stored);
        if (row.only_when_not_blank && all_blanks(stored)) continue;
        for (const BoxListing& listed : box_listing()) {
            if (listed.field != row.field) continue;
            boxes.box(listed.form, listed.box).set_text(stored);
            // The field ends holding the stored text, whatever the check
            // made of it.
            c.set(row.field, stored);
        }
    }
}

}  // namespace fsf
