/*
 * Checks the exact bytes of the last-input file and how that file is put in place. A calculation
 * case supplies the numbers of the first line and the composed record behind the second;
 * last_input_contents turns them into text, write_last_input stores it, and the tests read the
 * result back byte for byte. The locale belongs to the whole process, so the test that switches it
 * restores it after each row.
 */
#include "last_input_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calculation_case.h"
#include "failure_text.h"
#include "file_bytes.h"
#include "scratch_directory.h"

namespace fsf {
namespace {

using test::failure_text;

// The second line for an untouched case, with its enclosing quotes but without the line end. Runs
// of blanks are written as counts because each blank holds a position in the record.
const std::string kDefaultLine2 =
    "\"010E000050N0000010E300050N3000" + std::string(8, ' ') +
    "000ND00000ND00000.0000.000100010E0010.000147.77000M0C00000000000000000147.77000M14K0" +
    std::string(5, ' ') + "14K0" + std::string(5, ' ') + "000ND00000ND00000.0000.0E00.000.0" +
    std::string(16, ' ') + "\"";

// A locale whose decimal point is a comma, by the platform's name for it.
#if defined(_WIN32)
constexpr const char* kGermanLocale = "German_Germany.1252";
#else
constexpr const char* kGermanLocale = "de_DE.UTF-8";
#endif

// Restores the locale a test switched to, whatever happens in it.
class LocaleGuard {
  public:
    LocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    // A copy, because a later setlocale call may overwrite the text that the pointer from the
    // query refers to.
    std::string saved_;
};

TEST(LastInputFile, BytesForTheDefaultsAndForALineCase) {
    struct Row {
        const char* locale;  // nullptr: the process's own
        std::int32_t cmode, d_yn, b_dist;
        std::string line1;
    };
    // With a comma as decimal point the last number would become 0,1 and the line would seem to
    // hold five values instead of four.
    const Row rows[] = {
        {nullptr, 0, 0, 0, "0,0,0,0.1\r\n"},
        {nullptr, -3, 1, -1, "-3,1,-1,0.1\r\n"},
        {kGermanLocale, 0, 0, 0, "0,0,0,0.1\r\n"},
        {kGermanLocale, -3, 1, -1, "-3,1,-1,0.1\r\n"},
    };
    for (const Row& row : rows) {
        // Made anew for each row, so the locale is back before the next row starts, also after
        // continue or a failed assertion.
        LocaleGuard guard;
        if (row.locale && !std::setlocale(LC_ALL, row.locale)) {
            // A missing locale fails the test instead of skipping quietly, while the other rows
            // still run.
            ADD_FAILURE() << "locale " << row.locale
                          << " is missing; the test command generates it";
            continue;
        }
        if (row.locale) {
            // The locale really does use a comma, or the row proves nothing.
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        }
        CalculationCase c;
        c.CMODE = row.cmode;
        c.D_YN = row.d_yn;
        c.B_DIST = row.b_dist;
        test::ScratchDirectory dir("last_input");
        auto file = dir / kLastInputFileName;
        ASSERT_EQ(failure_text(write_last_input(file, last_input_contents(c, c.compose_intstr()))),
                  std::nullopt);
        std::string bytes = test::file_bytes(file);
        EXPECT_EQ(bytes, row.line1 + kDefaultLine2 + "\r\n");
        // 185 characters and two quotes, although the record from compose_intstr is 459 long.
        EXPECT_EQ(kDefaultLine2.size(), 187u);
    }
}

TEST(LastInputFile, UpperCasedFieldsAndDoubledQuotes) {
    CalculationCase c;
    c.set(Field::TX_ATH, "000nd00");
    c.set(Field::RX_ATH, "000nd00");
    c.set(Field::C_TO, "a\"b");
    std::string contents = last_input_contents(c, c.compose_intstr());
    std::string line2 = contents.substr(contents.find("\r\n") + 2);
    // The 1 steps over the opening quote; 38 and 136 are offsets in the record. Both fields were
    // set in lower case, yet only the one at 38 is raised.
    EXPECT_EQ(line2.substr(1 + 38, 7), "000ND00");
    EXPECT_EQ(line2.substr(1 + 136, 7), "000nd00");
    // The quote inside C_TO is doubled: one character more on the line.
    EXPECT_EQ(line2.size(), 187u + 1 + 2);
    EXPECT_NE(line2.find("A\"\"B"), std::string::npos);
}

TEST(LastInputFile, DecimalTextReadsBack) {
    for (double v : {0.1, -0.25, 1e-7, 123456.789, 0.0, -3.0}) {
        std::string t = decimal_text(v);
        EXPECT_EQ(t.find(','), std::string::npos);
        // The comparison is exact, so the text must carry enough digits to give back the same
        // double.
        EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    }
    // 0.10000000000000001 would read back as the same double too, so this also asks for the short
    // form.
    EXPECT_EQ(decimal_text(0.1), "0.1");
}

TEST(LastInputFile, AFileThatCannotBeWrittenIsNamed) {
    test::ScratchDirectory dir("last_input_blocked");
    // A directory in the file's place cannot be opened for writing, even by root.
    std::filesystem::create_directories(dir / kLastInputFileName);
    auto written = write_last_input(dir / kLastInputFileName, "x");
    ASSERT_FALSE(written);
    EXPECT_NE(reason_of(written).find("Last_input.txt"), std::string::npos);
    // The reason must give the cause as well as the file's name.
    EXPECT_NE(reason_of(written).find("directory"), std::string::npos) << reason_of(written);
}

TEST(LastInputFile, ReplacesTheOldFileWholeAndLeavesNothingElse) {
    test::ScratchDirectory dir("last_input_replaced");
    auto file = dir / kLastInputFileName;
    // Longer than the second text, so that a write without truncation would leave old characters
    // behind "new".
    ASSERT_EQ(failure_text(write_last_input(file, std::string(500, 'o'))), std::nullopt);
    ASSERT_EQ(failure_text(write_last_input(file, "new")), std::nullopt);
    EXPECT_EQ(test::file_bytes(file), "new");
    // A temporary file left over from the replacement would show up in this list.
    EXPECT_EQ(dir.names(), std::vector<std::string>{kLastInputFileName});
#if defined(_WIN32)
    // A read-only file refuses, as opening it for writing did, and stays.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    auto written = write_last_input(file, "newer");
    ASSERT_FALSE(written);
    EXPECT_NE(reason_of(written).find("Permission denied"), std::string::npos)
        << reason_of(written);
    EXPECT_EQ(test::file_bytes(file), "new");
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
#endif
}

}  // namespace
}  // namespace fsf
