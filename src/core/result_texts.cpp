/*
 * Produces the texts that the two result forms show, as lists pairing a control with its text.
 * output_p_texts and output_l_texts combine formatted numbers from the library's cells with pieces
 * cut out of the returned record INTSTR at fixed positions. The information flags at the end of
 * that record become codes, and the codes become message lines that are appended last. Callers
 * find a single text in the list with text_of.
 */
#include "result_texts.h"

#include "result_messages.h"
#include "text_operations.h"

namespace fsf {

namespace {

// Output-area positions, 1-based.
constexpr std::size_t kVersionNo = 375, kVersionWidth = 6;
// A coordinate takes 15 characters, so the three areas follow each other directly: 387 + 15 = 402
// and 402 + 15 = 417.
constexpr std::size_t kLinePoint = 387;
constexpr std::size_t kTxCalc = 402;
constexpr std::size_t kRxCalc = 417;
// Flag n is at position 431 + n, so the flags run from 432 to 458.
constexpr std::size_t kFirstFlag = 432, kFlagCount = 27;
constexpr std::size_t kCountryTo = 177, kCountryFrom = 180, kCountryWidth = 3;

// The record should come back from the library 459 characters long; reading
// past the end of a shorter one gives spaces rather than undefined text.
std::string record_text(const std::string& INTSTR, std::size_t position, std::size_t width) {
    // The result has exactly `width` characters: substr stops at the end of the record and resize
    // fills the rest. With a record of 377 characters, the version at 375 gives three characters
    // and three spaces.
    std::string out;
    if (position - 1 < INTSTR.size()) out = INTSTR.substr(position - 1, width);
    out.resize(width, ' ');
    return out;
}

// Updates the caller's ERR_LONG and returns a copy of it. For an error value without a text, that
// copy is whatever ERR_LONG held before.
std::string error_long(std::int32_t ERR_VALUE, std::string& ERR_LONG) {
    Interface_to_ZIVIZ_O6_DLL::Error_Message(ERR_VALUE, ERR_LONG);
    return ERR_LONG;
}

// Adds one entry per line of the form, including blank ones, so each information control gets a
// text. Control numbers start at 1, hence k + 1.
void add_information_lines(ResultTexts& texts, const std::string& INTSTR, std::size_t lines) {
    std::vector<std::string> info = information_lines(INTSTR, lines);
    for (std::size_t k = 0; k < lines; ++k) {
        texts.push_back({info_line_control(k + 1), std::move(info[k])});
    }
}

}  // namespace

// The pointer refers into `texts`, so it must not outlive the list or be used after the list
// changes. Null means that the form has no such control.
const std::string* text_of(const ResultTexts& texts, ResultControl control) {
    for (const ResultText& t : texts) {
        if (t.control == control) return &t.text;
    }
    return nullptr;
}

std::vector<std::int32_t> information_codes(const std::string& INTSTR) {
    std::vector<std::int32_t> codes;
    for (std::size_t n = 1; n <= kFlagCount; ++n) {
        if (record_text(INTSTR, kFirstFlag + n - 1, 1) == "T") {
            codes.push_back(static_cast<std::int32_t>(n));
        }
    }
    return codes;
}

// Returns exactly `lines` strings: unused ones stay empty, and codes beyond that number are
// dropped, lowest codes first kept.
std::vector<std::string> information_lines(const std::string& INTSTR, std::size_t lines) {
    std::vector<std::string> out(lines);
    std::size_t k = 0;
    for (std::int32_t code : information_codes(INTSTR)) {
        if (k == lines) break;
        Interface_to_ZIVIZ_O6_DLL::Info_Message(code, out[k++]);
    }
    return out;
}

std::string distance_to_line_sentence(std::int32_t B_DIST) {
    if (B_DIST == 0) return "The calculation is performed on the borderline.";
    if (B_DIST < 0) return "The calculation of the maximum crossborder range is performed.";
    // The sentence has two spaces before the number: 50 gives "on the  50 km line."
    return std::string("The calculation is performed on the ") + " " + integer_text(B_DIST) +
           " km line.";
}

// Reads 8 characters and then the 7 that follow, and puts the separator between them; for the line
// point these are positions 387 to 394 and 395 to 401.
std::string coordinate_text(const std::string& INTSTR, std::size_t position,
                            const std::string& separator) {
    return record_text(INTSTR, position, 8) + separator + record_text(INTSTR, position + 8, 7);
}

ResultTexts output_p_texts(const CalculationResults& r, std::string& ERR_LONG) {
    const LibraryCells& c = r.cells;
    using enum ResultControl;
    ResultTexts texts = {
        {Version_TXT, record_text(r.INTSTR, kVersionNo, kVersionWidth)},
        {Error_TXT, integer_text(c.ERR_VALUE)},
        {Cmode_TXT, integer_text(c.CMODE)},
        {ERR_Long_TXT, error_long(c.ERR_VALUE, ERR_LONG)},
        {FS_TXT, picture_formatted_single(c.FS, "###0.00")},
        {PERMFS_TXT, picture_formatted_single(c.PERMFS, "###0.00")},
        {PROTM_TXT, picture_formatted_single(c.PROTM, "###0.00")},
        {PRT_TXT, picture_formatted_single(c.PRT, "###0.0")},
        {D_TXT, picture_formatted(c.D_TXRX, "####0.0")},
        {TX_N_TXT, coordinate_text(r.INTSTR, kTxCalc, " ")},
        {RX_N_TXT, coordinate_text(r.INTSTR, kRxCalc, " ")},
    };
    // This form has eight information lines and Output_L has four, so the same record may show
    // fewer messages there.
    add_information_lines(texts, r.INTSTR, 8);
    return texts;
}

ResultTexts output_l_texts(const CalculationResults& r, std::string& ERR_LONG) {
    const LibraryCells& c = r.cells;
    using enum ResultControl;
    // FS_TXT carries FS_LINE on this form, whereas output_p_texts puts FS there. Code that looks
    // up FS_TXT must therefore know which form made the list.
    ResultTexts texts = {
        {Version_TXT, record_text(r.INTSTR, kVersionNo, kVersionWidth)},
        {Cmode_TXT, integer_text(c.CMODE)},
        {Error_TXT, integer_text(c.ERR_VALUE)},
        {ERR_Long_TXT, error_long(c.ERR_VALUE, ERR_LONG)},
        {FS_TXT, picture_formatted_single(c.FS_LINE, "###0.00")},
        {LANDFR_TXT, record_text(r.INTSTR, kCountryFrom, kCountryWidth)},
        {PERMFS_TXT, picture_formatted_single(c.PERMFS, "###0.00")},
        {LANDTO_TXT, record_text(r.INTSTR, kCountryTo, kCountryWidth)},
        {PROTM_TXT, picture_formatted_single(c.PROTM, "###0.00")},
        {DISTBOR_TXT, distance_to_line_sentence(c.B_DIST)},
        {BORCOO_TXT, coordinate_text(r.INTSTR, kLinePoint, "  ")},
        {BORDIS_TXT, picture_formatted(c.BORDIS, "###0.000")},
        {BORDIR_TXT, picture_formatted(c.BORDIR, "###0.00")},
        {H_TX_TDB, picture_formatted(static_cast<double>(c.H_TX_TDB), "####0")},
        {HEFF_TXT, picture_formatted_single(c.HEFF, "####0.0")},
        {DH_TXT, picture_formatted_single(c.DH, "###0.0")},
        {CDH_TXT, picture_formatted_single(c.CDH, "##0.00")},
        {TX_N_TXT, coordinate_text(r.INTSTR, kTxCalc, " ")},
    };
    add_information_lines(texts, r.INTSTR, 4);
    return texts;
}

}  // namespace fsf
