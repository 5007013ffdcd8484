/*
 * Checks how a stored Last_input.txt is brought back into the calculation case and the form boxes,
 * and that a file which cannot serve leaves both untouched. Most tests build a started-up program
 * in a scratch directory, put a file there, run the recall, and then compare the case, the box
 * texts, the recorded box writes and the messages. The start-up has to come first, because it sets
 * the paths that the recall must not touch. Refusals go through one helper that takes a snapshot
 * before the recall and compares it afterwards. The last test skips the forms and gives raw bytes
 * straight to the parsing step.
 */
#include "previous_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data_directories.h"
#include "last_input_file.h"
#include "startup.h"
#include "startup_test_support.h"

namespace fsf {
namespace {

using test::BoxWrite;
using test::path63;
using enum DataForm;

// Tests expect this text once for each complaint, so a list repeating it counts the complaints as
// well as checking their wording.
const std::string kOnlyNumbers = "Only numbers are permissible!";

// The program after its start-up, started from a directory with DRIVE.DAT
// holding D, so that the paths show whether the recall left them alone.
struct Program {
    // DRIVE.DAT must exist before start_up_load runs, since the expected D: paths come from it.
    // The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a constructor.
    Program() {
        dir.write(kDriveFileName, "D\r\n");
        start_up_load(c, forms, dir.path(), messages);
        EXPECT_TRUE(messages.texts.empty());
        // The start-up may write boxes too; dropping those writes leaves forms.writes with what
        // the recall itself does.
        forms.writes.clear();
    }
    std::filesystem::path file() const { return dir / kLastInputFileName; }
    // Last_input.txt as a calculation run from `stored` writes it.
    void store(const CalculationCase& stored) {
        // ASSERT_TRUE needs a function returning void, and on failure it leaves only store, not
        // the calling test.
        ASSERT_TRUE(write_last_input(file(), last_input_contents(stored, stored.compose_intstr())));
    }
    bool recall() { return recall_previous_input(c, dir.path(), forms, messages); }

    // Members are initialized in the order they are declared. forms takes c and messages, so it
    // has to stay below both of them.
    test::ProgramDirectory dir;
    CalculationCase c;
    RecordingMessages messages;
    test::TestForms forms{c, messages};
};

// The letter D in DRIVE.DAT becomes the drive of all three paths. A recall that reset the whole
// case to defaults, or copied a whole stored case over it, would be caught here.
void expect_start_up_paths(const CalculationCase& c) {
    EXPECT_EQ(c.get(Field::TOPO_PATH), path63("D:\\TOPO"));
    EXPECT_EQ(c.get(Field::BORDER_PATH), path63("D:\\BORDER"));
    EXPECT_EQ(c.get(Field::MORPHO_PATH), path63("D:\\MORPHO"));
}

// Storing an untouched case makes each restored value predictable, so the test can fix the
// complete sequence of box writes.
TEST(Recall, AFileOfTheDefaultsRestoresThemBoxByBoxInOrder) {
    Program p;
    p.store(CalculationCase{});
    // What the user may have done on the mode form, and values the file
    // must replace.
    p.c.CMODE = 4;
    // Each value set here differs from the stored default, for example 12 against 0 for B_DIST.
    // Without that, a recall that skipped the value would still pass.
    p.c.B_DIST = 12;
    p.c.PAR4 = 7.0;
    p.c.set(Field::TX_P, "9999.9");
    // The stored I_MCR is blank, so the old 123 must vanish from the case although no box write
    // for I_MCR is expected below.
    p.c.set(Field::I_MCR, "123");

    ASSERT_TRUE(p.recall());

    EXPECT_TRUE(p.messages.texts.empty());
    EXPECT_EQ(p.c.CMODE, 0);
    EXPECT_EQ(p.c.D_YN, 0);
    EXPECT_EQ(p.c.B_DIST, 0);
    // The comparison is exact, so 0.1 must survive being written as text and read back without
    // losing a bit.
    EXPECT_EQ(p.c.PAR4, 0.1);
    const CalculationCase defaults;
    for (const FieldDefinition& d : field_definitions()) {
        // Fields that start beyond kStoredLength are not part of the stored record, so the file
        // cannot restore them and they are left out of the comparison.
        if (position(d.field) <= kStoredLength) {
            EXPECT_EQ(p.c.get(d.field), defaults.get(d.field)) << d.name;
        }
    }
    expect_start_up_paths(p.c);

    // The order of the writes; the optional values stored blank are not
    // written, and neither is the B_DIST box.
    const std::vector<BoxWrite> expected{
        {In_4, "D_YN", "Y"},
        {In_2, "LONG_D", "010"},
        {In_2, "E_W", "E"},
        {In_2, "LONG_M", "00"},
        {In_2, "LONG_S", "00"},
        {In_2, "LAT_D", "50"},
        {In_2, "LAT_M", "00"},
        {In_2, "LAT_S", "00"},
        {In_4, "LONG_D", "010"},
        {In_4, "E_W", "E"},
        {In_4, "LONG_M", "30"},
        {In_4, "LONG_S", "00"},
        {In_4, "LAT_D", "50"},
        {In_4, "LAT_M", "30"},
        {In_4, "LAT_S", "00"},
        {In_2, "TX_ATH", "000ND00"},
        {In_2, "TX_ATV", "000ND00"},
        {In_2, "TX_AZ", "000.0"},
        {In_2, "TX_EL", "000.0"},
        {In_2, "TX_HANT", "0010"},
        {In_4, "RX_HANT", "0010"},
        {In_2, "TX_EI", "E"},
        {In_2, "TX_P", "0010.0"},
        {In_2, "TX_F", "00147.77000"},
        {In_2, "TX_FE", "M"},
        {In_2, "TX_C", "0"},
        {In_2, "S_TEMP", "C"},
        {In_2, "TX_SA", "00000"},
        {In_4, "RX_SA", "00000"},
        {In_2, "DSEA_I", "00000"},
        {In_4, "RX_F", "00147.77000"},
        {In_4, "RX_FE", "M"},
        {In_4, "DOA_RX", "14K0     "},
        {In_4, "DOA_TX", "14K0     "},
        {In_4, "RX_ATH", "000ND00"},
        {In_4, "RX_ATV", "000ND00"},
        {In_4, "RX_AZ", "000.0"},
        {In_4, "RX_EL", "000.0"},
        {In_4, "RX_EI", "E"},
        {In_4, "RX_GA", "00.0"},
        {In_4, "DP_L", "00.0"},
        {In_3, "C_TO", "   "},
        {In_3, "C_FR", "   "},
    };
    // Comparing whole vectors makes an extra, missing or reordered write fail, not just a wrong
    // text.
    EXPECT_EQ(p.forms.writes, expected);

    // What the boxes hold once the recall is over. The empty texts belong to boxes that must not
    // have been written, such as B_DIST, whose stored 0 is not shown as a digit.
    const std::vector<std::tuple<DataForm, std::string, std::string>> shown{
        {In_4, "D_YN", "Y"},
        {In_2, "LONG_D", "010"},
        {In_2, "E_W", "E"},
        {In_2, "LONG_M", "00"},
        {In_2, "LONG_S", "00"},
        {In_2, "LAT_D", "50"},
        {In_2, "LAT_M", "00"},
        {In_2, "LAT_S", "00"},
        {In_4, "LONG_D", "010"},
        {In_4, "E_W", "E"},
        {In_4, "LONG_M", "30"},
        {In_4, "LONG_S", "00"},
        {In_4, "LAT_D", "50"},
        {In_4, "LAT_M", "30"},
        {In_4, "LAT_S", "00"},
        {In_2, "H_TX", ""},
        {In_4, "H_RX", ""},
        {In_3, "I_PFS", ""},
        {In_4, "I_PFS", ""},
        {In_4, "I_CFD", ""},
        {In_3, "I_MCR", ""},
        {In_3, "B_DIST", ""},
        {In_2, "DSEA_I", "00000"},
        {In_2, "TX_P", "0010.0"},
        {In_4, "DOA_RX", "14K0     "},
        {In_4, "DOA_TX", "14K0     "},
        {In_3, "C_TO", "   "},
        {In_3, "C_FR", "   "},
    };
    for (const auto& [form, name, text] : shown) {
        EXPECT_EQ(p.forms.text(form, name), text) << form_name(form) << "." << name;
    }
}

// One stored value changed from the defaults, and what the recall makes of it.
struct StoredRow {
    std::string what;
    // Changes a default case before it is stored; the program doing the recall never sees this
    // case directly, only the file made from it.
    std::function<void(CalculationCase&)> stored;
    // The exact messages in order; an empty list means that the recall must stay silent.
    std::vector<std::string> messages;
    // Texts as the case returns them, padded to the field's width: TX_P set to 1.5 is expected as
    // 1.5 followed by three blanks, six characters in all.
    std::map<Field, std::string> fields;
    std::vector<std::tuple<DataForm, std::string, std::string>> boxes;
    // Checks for values that are not text fields, such as CMODE or PAR4. Rows without such a check
    // leave it null, and the loop then skips it.
    std::function<void(const CalculationCase&)> also = nullptr;
};

// A complaint from a box check must neither stop the recall nor alter the stored value. The I_PFS
// row shows it: two boxes show the value, two messages come, and the field still holds its leading
// blank.
TEST(Recall, StoredValuesAreShownAndKeptWhateverTheChecksSay) {
    const std::vector<StoredRow> rows{
        {"I_PFS ' 45.5': one message from each box",
         [](CalculationCase& s) { s.set(Field::I_PFS, " 45.5"); },
         {kOnlyNumbers, kOnlyNumbers},
         {{Field::I_PFS, " 45.5"}},
         {{In_3, "I_PFS", " 45.5"}, {In_4, "I_PFS", " 45.5"}}},
        {"TX_SA '    0': four messages",
         [](CalculationCase& s) { s.set(Field::TX_SA, "    0"); },
         {kOnlyNumbers, kOnlyNumbers, kOnlyNumbers, kOnlyNumbers},
         {{Field::TX_SA, "    0"}},
         {{In_2, "TX_SA", "    0"}}},
        {"D_YN 1 shows N",
         [](CalculationCase& s) { s.D_YN = 1; },
         {},
         {},
         {{In_4, "D_YN", "N"}},
         [](const CalculationCase& c) { EXPECT_EQ(c.D_YN, 1); }},
        {"D_YN 7 shows N and becomes 1",
         [](CalculationCase& s) { s.D_YN = 7; },
         {},
         {},
         {{In_4, "D_YN", "N"}},
         [](const CalculationCase& c) { EXPECT_EQ(c.D_YN, 1); }},
        {"CMODE -3 replaces the clicked mode",
         [](CalculationCase& s) { s.CMODE = -3; },
         {},
         {},
         {},
         [](const CalculationCase& c) { EXPECT_EQ(c.CMODE, -3); }},
        {"CMODE 42 is kept as it is",
         [](CalculationCase& s) { s.CMODE = 42; },
         {},
         {},
         {},
         [](const CalculationCase& c) { EXPECT_EQ(c.CMODE, 42); }},
        {"B_DIST -1 leaves its box empty",
         [](CalculationCase& s) { s.B_DIST = -1; },
         {},
         {},
         {{In_3, "B_DIST", ""}},
         [](const CalculationCase& c) { EXPECT_EQ(c.B_DIST, -1); }},
        {"PAR4 other than 0.1",
         [](CalculationCase& s) { s.PAR4 = -1.25e-7; },
         {},
         {},
         {},
         [](const CalculationCase& c) { EXPECT_EQ(c.PAR4, -1.25e-7); }},
        {"I_CFD 05 shown, H_TX blank left empty",
         [](CalculationCase& s) { s.set(Field::I_CFD, "05"); },
         {},
         {{Field::I_CFD, "05"}, {Field::H_TX, "    "}},
         {{In_4, "I_CFD", "05"}, {In_2, "H_TX", ""}}},
        {"a value the check would write otherwise ends as stored",
         [](CalculationCase& s) { s.set(Field::TX_P, "1.5"); },
         {kOnlyNumbers, kOnlyNumbers, kOnlyNumbers},
         {{Field::TX_P, "1.5   "}},
         {{In_2, "TX_P", "1.5   "}}},
        {"the latitude letter comes with the whole coordinates field",
         [](CalculationCase& s) { s.set(Field::TX_COORD, "010E000050S0000"); },
         {},
         {{Field::TX_COORD, "010E000050S0000"}},
         {{In_2, "LAT_D", "50"}}},
        {"a quote inside stored fields, one of them at the very end",
         [](CalculationCase& s) {
             s.set(Field::DOA_TX, "1\"K0");
             // I_MCR closes the record, so its last quote, doubled in the file, stands directly
             // before the closing quote. The reader meets three quotes in a row and must take the
             // first two as one character.
             s.set(Field::I_MCR, "12\"");
         },
         {kOnlyNumbers},
         {{Field::DOA_TX, "1\"K0     "}, {Field::I_MCR, "12\""}},
         {{In_3, "I_MCR", "12\""}}},
    };
    for (const StoredRow& row : rows) {
        SCOPED_TRACE(row.what);
        // A new program for each row, since a successful recall changes the case, the boxes and
        // the lists of messages and writes.
        Program p;
        p.c.CMODE = 4;  // clicked on the mode form
        CalculationCase stored;
        row.stored(stored);
        p.store(stored);

        ASSERT_TRUE(p.recall());
        EXPECT_EQ(p.messages.texts, row.messages);
        for (const auto& [field, text] : row.fields) {
            EXPECT_EQ(p.c.get(field), text) << definition(field).name;
        }
        for (const auto& [form, name, text] : row.boxes) {
            EXPECT_EQ(p.forms.text(form, name), text) << form_name(form) << "." << name;
        }
        // Holds for all rows, including the one that stores -1: B_DIST goes into the case but its
        // box is left alone.
        for (const BoxWrite& w : p.forms.writes) EXPECT_NE(w.box, "B_DIST");
        if (row.also) row.also(p.c);
        expect_start_up_paths(p.c);
    }
}

// A file that cannot serve: one message, and the case and every box stay
// exactly as they were.
void expect_refused(Program& p, const std::string& what) {
    SCOPED_TRACE(what);
    // A mode set by hand before the snapshot, so that a recall which takes over CMODE before it
    // finds the file unusable shows up as a change.
    p.c.CMODE = -2;
    const test::CaseSnapshot before = test::snapshot(p.c);
    const auto texts_before = p.forms.texts();
    // Clearing both lists lets one Program go through several refusals. The message of this recall
    // stays in the list for the caller to examine.
    p.messages.texts.clear();
    p.forms.writes.clear();

    EXPECT_FALSE(p.recall());
    EXPECT_EQ(p.messages.texts.size(), 1u);
    EXPECT_TRUE(test::snapshot(p.c) == before) << "the calculation case changed";
    EXPECT_EQ(p.forms.texts(), texts_before);
    // Equal texts alone would miss a box rewritten with the text it already had; the list of
    // writes shows that too.
    EXPECT_TRUE(p.forms.writes.empty());
}

TEST(Recall, AMissingFileSaysSoAndChangesNothing) {
    Program p;
    expect_refused(p, "missing");
    EXPECT_EQ(p.messages.texts.at(0), "No previous input was found: the file " + p.file().string() +
                                          " is missing. Nothing has been changed.");

    // The same program serves again because the refusal before it changed nothing. Something that
    // exists but is no file must get a message of its own, not the one for a missing file.
    std::filesystem::create_directory(p.file());
    expect_refused(p, "a directory of that name");
    EXPECT_EQ(p.messages.texts.at(0), "No previous input was found: " + p.file().string() +
                                          " is not a file. Nothing has been changed.");
}

TEST(Recall, AFileCutAtAnyByteChangesNothing) {
    CalculationCase stored;
    stored.CMODE = -3;
    stored.D_YN = 1;
    stored.B_DIST = -1;
    // Quotes inside the record give cuts that look like a proper end. Cutting two bytes before the
    // end of the closing quote leaves 12 and one quote, which closes the item at 184 characters;
    // only the missing length shows that the file is incomplete.
    stored.set(Field::DOA_TX, "1\"\"K0");
    stored.set(Field::I_MCR, "12\"");
    const std::string whole = last_input_contents(stored, stored.compose_intstr());

    Program p;
    // From the closing quote on, the record is complete: only the final line
    // end is missing.
    const std::size_t closed = whole.size() - 2;
    // Cut 0 is an empty file, and the last cut lacks just the closing quote.
    for (std::size_t cut = 0; cut < closed; ++cut) {
        p.dir.write(kLastInputFileName, std::string_view(whole).substr(0, cut));
        expect_refused(p, "cut at byte " + std::to_string(cut));
        // expect_refused checks the count without stopping the test, so it is asserted here before
        // the first message is indexed.
        ASSERT_EQ(p.messages.texts.size(), 1u);
        EXPECT_NE(p.messages.texts[0].find("cannot be used"), std::string::npos)
            << p.messages.texts[0];
    }
    // The whole file serves, and so does one without its final line end.
    for (std::size_t cut : {whole.size(), closed, closed + 1}) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        p.dir.write(kLastInputFileName, std::string_view(whole).substr(0, cut));
        // The refusals left CMODE at -2 and a successful round leaves -3. Setting 0 makes each
        // round prove that it read the file itself.
        p.c.CMODE = 0;
        EXPECT_TRUE(p.recall());
        EXPECT_EQ(p.c.CMODE, -3);
        EXPECT_EQ(p.c.get(Field::DOA_TX), "1\"\"K0    ");
    }
}

// Line 1 as a hand may have edited it, followed by a sound record line.
TEST(Recall, TheFourNumbersMustBeNumbersThatFit) {
    struct Row {
        std::string line1;
        // Otherwise a part of the expected message. It is searched for as a substring, so some
        // rows leave out the limits of the range.
        std::optional<std::string> problem;  // empty: the file serves
    };
    // 1099511627776 is 2 to the power 40, whose low 32 bits are all zero; narrowed without a range
    // check it would pass as mode 0. The row of thirty nines shows that a message quotes only the
    // first 20 characters of a long item.
    const std::vector<Row> rows{
        {"0,0,0,0.1", std::nullopt},
        {" -3 , 1 ,-1 , .1", std::nullopt},
        {"+2,0,0,1e-05", std::nullopt},
        {"2147483647,-2147483648,0,-0.5", std::nullopt},
        {"0,0,0,-.5", std::nullopt},
        {"1099511627776,0,0,0.1",
         "CMODE is '1099511627776', which lies outside the range from -2147483648 to 2147483647"},
        {"0,2147483648,0,0.1", "D_YN is '2147483648', which lies outside the range"},
        {"0,0,-2147483649,0.1", "B_DIST is '-2147483649', which lies outside the range"},
        {"0a,0,0,0.1", "CMODE is '0a', which is not a whole number"},
        {"0,0,0,0.1a", "PAR4 is '0.1a', which is not a number"},
        {"1.5,0,0,0.1", "CMODE is '1.5', which is not a whole number"},
        {",0,0,0.1", "CMODE is '', which is not a whole number"},
        {"0,0,0,nan", "PAR4 is 'nan', which is not a number"},
        {"0,0,0,inf", "PAR4 is 'inf', which is not a number"},
        {"0,0,0,1e400", "PAR4 is '1e400', which is too large or too small"},
        {"0,0,0,0x10", "PAR4 is '0x10', which is not a number"},
        {"0,0,0,+-1", "PAR4 is '+-1', which is not a number"},
        {"0,0,0," + std::string(30, '9') + "x",
         "PAR4 is '" + std::string(20, '9') + "...', which is not a number"},
    };
    // The record is put between quotes without doubling any inside it, which works only while the
    // default record contains no quote.
    const std::string record = "\"" + CalculationCase{}.compose_intstr().substr(0, 185) + "\"\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line1);
        Program p;
        p.dir.write(kLastInputFileName, row.line1 + "\r\n" + record);
        if (!row.problem) {
            EXPECT_TRUE(p.recall());
            EXPECT_TRUE(p.messages.texts.empty());
            continue;
        }
        expect_refused(p, row.line1);
        ASSERT_EQ(p.messages.texts.size(), 1u);
        const std::string& text = p.messages.texts[0];
        // rfind with start position 0 can match only at the very beginning, so this tests that the
        // message starts with the sentence naming the file.
        EXPECT_EQ(text.rfind("The previous input in " + p.file().string() + " cannot be used: ", 0),
                  0u)
            << text;
        EXPECT_NE(text.find(*row.problem), std::string::npos) << text;
    }
}

TEST(ReadStoredInput, TakesTheRecordAsTheFifthItemOf185Characters) {
    struct Row {
        std::string bytes;
        std::optional<std::string> record;  // empty: cannot serve
    };
    // The four numbers may end in commas or line ends, as the record is simply the next item.
    // Shorter records are filled with blanks to 185 characters and longer ones cut, so 200 or 190
    // x become 185. A lone CR at the very end does not count as a line end, so a short record
    // followed by it is still refused.
    const std::vector<Row> rows{
        {"0,0,0,0.1\r\n\"short\"\r\n", fixed_width("short", 185)},
        {"0,0,0,0.1\n\"short\"\n", fixed_width("short", 185)},
        {"0,0,0,0.1\r\n\"" + std::string(200, 'x') + "\"\r\n", std::string(185, 'x')},
        {"0,0,0,0.1\r\nunquoted, cut at the comma\r\n", fixed_width("unquoted", 185)},
        {"0,0,0,0.1,\"on one line\"\r\n", fixed_width("on one line", 185)},
        {"0,0,0,0.1\r\n\"\"\r\n", std::string(185, ' ')},
        // A whole record closed by its quote needs no line end after it, as
        // an editor may save it; a shorter one may be a file cut inside it.
        {"0,0,0,0.1\r\n\"" + std::string(185, 'x') + "\"", std::string(185, 'x')},
        {"0,0,0,0.1\r\n\"" + std::string(185, 'x') + "\"\r", std::string(185, 'x')},
        {"0,0,0,0.1\r\n\"" + std::string(190, 'x') + "\"", std::string(185, 'x')},
        {"0,0,0,0.1\r\n\"x\"", std::nullopt},
        {"0,0,0,0.1\r\n\"x\"\r", std::nullopt},
        {"0,0,0,0.1\r\n" + std::string(185, 'x'), std::nullopt},
        {"0,0,0,0.1\r\n\"x", std::nullopt},
        {"0,0,0,0.1\r\n", std::nullopt},
        {"0,0,0,0.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        Outcome<StoredInput> read = read_stored_input(row.bytes);
        // An ASSERT, because the branches below read either the value or the reason, and each
        // exists only for its own outcome.
        ASSERT_EQ(bool(read), row.record.has_value()) << (read ? "" : reason_of(read));
        if (read) {
            EXPECT_EQ(read->record, *row.record);
            EXPECT_EQ(read->PAR4, 0.1);
        } else {
            // All refused rows share this reason, even the empty file: running out of text is
            // reported as such, not as a bad number.
            EXPECT_EQ(reason_of(read), "it ends before the stored input is complete");
        }
    }
}

}  // namespace
}  // namespace fsf
