// The menus of the forms and their actions against a front end held in
// memory: which form offers which item, the copied results, cases saved and
// opened again, results saved, the About box and the program's end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "last_input_file.h"
#include "memory_front_end.h"
#include "menu_actions.h"
#include "menus.h"
#include "platform_text.h"
#include "program_version.h"
#include "scratch_directory.h"
#include "walk.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;
using fsf::test::file_bytes;

// Splits at line feeds and drops them: "a\nb\n" gives "a" and "b", and from ends at 4, the size of
// the text. For "a\nb" from stops at 2 of 3, so the check fails and "b" is not in the result. An
// empty text gives no lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        out.push_back(text.substr(from, at - from));
    }
    EXPECT_EQ(from, text.size()) << "the last line has no line end";
    return out;
}

// Each form's menus: the File items in their order, Help's About, and the
// shortcuts; Wait has none.
TEST(MenuTable, EachFormHasItsItemsAndShortcuts) {
    struct Row {
        FormId form;
        std::vector<std::string> file;  // plain captions
    };
    const Row rows[] = {
        {FormId::In_1, {"Open case...", "Exit"}},
        {FormId::In_2, {"Save case as...", "Exit"}},
        {FormId::In_3, {"Save case as...", "Exit"}},
        {FormId::In_4, {"Save case as...", "Exit"}},
        {FormId::Output_P, {"Save case as...", "Copy results", "Save results as...", "Exit"}},
        {FormId::Output_L, {"Save case as...", "Copy results", "Save results as...", "Exit"}},
    };
    for (const Row& r : rows) {
        // The two menus are indexed below, so the size has to be asserted first; a failed ASSERT
        // leaves the test before the access.
        const auto& menus = form_menus(r.form);
        ASSERT_EQ(menus.size(), 2u) << form_name(r.form);
        EXPECT_EQ(menus[0].title, "&File");
        EXPECT_EQ(menus[1].title, "&Help");
        std::vector<std::string> file;
        for (const MenuItem& item : menus[0].items) file.push_back(plain_caption(item));
        EXPECT_EQ(file, r.file) << form_name(r.form);
        ASSERT_EQ(menus[1].items.size(), 1u);
        EXPECT_EQ(plain_caption(menus[1].items[0]), "About");
    }
    EXPECT_TRUE(form_menus(FormId::Wait).empty());

    struct Key {
        FormId form;
        char letter;
        const char* caption;  // null: no item has it
    };
    // Letters in both cases stand here because the lookup must not depend on Shift or Caps Lock.
    // The null rows cover an item that the form lacks, such as saving on In_1, and an item without
    // a shortcut, such as Exit under X.
    const Key keys[] = {
        {FormId::In_1, 'o', "Open case..."},
        {FormId::In_1, 'S', nullptr},
        {FormId::In_1, 'C', nullptr},
        {FormId::In_2, 'S', "Save case as..."},
        {FormId::In_4, 'O', nullptr},
        {FormId::Output_P, 'C', "Copy results"},
        {FormId::Output_L, 's', "Save case as..."},
        {FormId::Wait, 'C', nullptr},
        {FormId::Output_P, 'X', nullptr},
    };
    for (const Key& k : keys) {
        const MenuItem* item = shortcut_item(k.form, k.letter);
        // A row without a caption ends here, since there is no item whose caption could be
        // compared.
        if (!k.caption) {
            EXPECT_EQ(item, nullptr) << form_name(k.form) << " " << k.letter;
            continue;
        }
        ASSERT_NE(item, nullptr) << form_name(k.form) << " " << k.letter;
        EXPECT_EQ(plain_caption(*item), k.caption);
    }
    // Only Copy results leaves Ctrl+C to a box with a selection.
    EXPECT_TRUE(shortcut_item(FormId::Output_P, 'C')->shortcut.yields_to_selection);
    EXPECT_FALSE(shortcut_item(FormId::Output_P, 'S')->shortcut.yields_to_selection);
    // The shortcut is shown with a capital letter, although the lookup also takes a small one.
    EXPECT_EQ(shortcut_item(FormId::In_1, 'O')->shortcut.text(), "Ctrl+O");

    // Numbers of the commands go both ways and are never 0.
    for (MenuCommand c : {MenuCommand::OpenCase, MenuCommand::SaveCaseAs, MenuCommand::CopyResults,
                          MenuCommand::SaveResultsAs, MenuCommand::Exit, MenuCommand::About}) {
        // Starts from a value-initialised command, and the round trip through the number has to
        // bring back c itself.
        MenuCommand back{};
        ASSERT_NE(command_number(c), 0);
        ASSERT_TRUE(command_of_number(command_number(c), back));
        EXPECT_EQ(back, c);
    }
    MenuCommand none{};
    // Zero is kept free to mean that no command was chosen, so the way back must refuse it.
    EXPECT_FALSE(command_of_number(0, none));
}

// A library with fixed results: cells, the version, the calculated
// co-ordinates and two information flags in the record.
class FixedResults : public CalculationLibrary {
  public:
    // Works on a copy of the record and writes it back at the end, as the real interface returns
    // its text results in the buffer that brought the input. The length must reach position 437,
    // the last one written; a shorter record would grow or throw in put().
    Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) override {
        std::string record(buffer, static_cast<std::size_t>(length));
        auto put = [&](std::size_t position, std::string_view text) {
            // Positions count from 1, as in the record's description, and the string counts from
            // 0: position 375 is offset 374. As many characters are replaced as are put in, so the
            // record keeps its length.
            record.replace(position - 1, text.size(), text);
        };
        put(375, version);
        // The co-ordinates lie without gaps, a longitude of 8 characters followed by a latitude of
        // 7: 387 to 394, 395 to 401, and so on up to 431, just before the flags at 432. A text of
        // another length would run into its neighbour or leave old characters standing.
        put(387, "012E3000");
        put(395, "51N2000");
        put(402, "010E2030");
        put(410, "50N3040");
        put(417, "011E0000");
        put(425, "52N0000");
        // Flag n lies at 432 + n - 1, so flag 1 is at 432 and flag 6 at 437. These two flags
        // account for the closing sentences that both copy tests expect.
        put(432 + 1 - 1, "T");  // information 1
        put(432 + 6 - 1, "T");  // information 6
        // Safe in size because the copy is still exactly as long as the buffer.
        std::copy(record.begin(), record.end(), buffer);
        cells.ERR_VALUE = err_value;
        cells.FS = 52.5f;
        cells.PERMFS = 40.25f;
        cells.PROTM = -12.25f;
        cells.PRT = 10.5f;
        cells.D_TXRX = 123.45;
        // Some values are chosen to fall on a rounding edge: 33.125 is expected as 33.13 and the
        // 80.25 of DH as 80.3. Both are exact in binary, so the tests pin down that a half is
        // rounded up and not to the even digit.
        cells.FS_LINE = 33.125f;
        cells.BORDIS = 12.5;
        cells.BORDIR = 271.5;
        cells.H_TX_TDB = 412;
        cells.HEFF = 55.5f;
        cells.DH = 80.25f;
        cells.CDH = -1.5f;
        return {};
    }
    // Read when the library is called, so a test must set this and version before it runs the
    // timer's tick.
    std::int32_t err_value = 0;
    std::string version = "V1.2.3";
};

// Each test gets a started walk on an empty scratch directory, with the mode form In_1 as the
// place to begin. Events go in through the walk, and what came of them is read from ui.
class MenuTest : public ::testing::Test {
  protected:
    MenuTest() { walk = make_walk(ui); }
    // The walk uses ui and library, so it is taken down while they still exist.
    ~MenuTest() override { walk.reset(); }
    // Every walk made here shares the directory and the library, so a second one with its own
    // front end acts as a later run of the program that finds the files of the first. The front
    // end must outlive the walk.
    std::unique_ptr<Walk> make_walk(MemoryFrontEnd& front_end) {
        WalkOptions o;
        o.program_dir = dir;
        o.library = &library;
        auto w = std::make_unique<Walk>(front_end, std::move(o));
        w->start();
        return w;
    }
    void menu(FormId f, MenuCommand c) { walk->events().menu_chosen(f, c); }
    void press(FormId f, ControlId button) { walk->events().clicked(f, button); }
    void type(DataForm f, ControlId box, std::string_view text) {
        walk->box(f, box).set_text(text);
    }
    // A point-to-point case in mode 0 through to Output_P.
    void to_output_p() {
        // Expects a walk still at In_1. DoIt only arms the timer; the calculation and the change
        // to the result form happen in run_tick(). A failed ASSERT here leaves this helper and not
        // the test that called it.
        press(FormId::In_1, ControlId::PB_CONTINUE);
        type(DataForm::In_2, ControlId::LONG_D, "10");
        type(DataForm::In_2, ControlId::E_W, "E");
        type(DataForm::In_2, ControlId::LAT_D, "50");
        type(DataForm::In_2, ControlId::TX_P, "20");
        press(FormId::In_2, ControlId::PB_Continue);
        type(DataForm::In_4, ControlId::LONG_D, "11");
        type(DataForm::In_4, ControlId::E_W, "E");
        type(DataForm::In_4, ControlId::LAT_D, "52");
        press(FormId::In_4, ControlId::DoIt);
        ui.run_tick();
        ASSERT_TRUE(ui.form(FormId::Output_P) && ui.form(FormId::Output_P)->shown);
    }
    void to_output_l() {
        // The negative mode leads from In_2 to the line form In_3 instead of In_4. It must be
        // chosen before PB_CONTINUE leaves the mode form.
        walk->events().option_chosen(FormId::In_1, -3);
        press(FormId::In_1, ControlId::PB_CONTINUE);
        type(DataForm::In_2, ControlId::LONG_D, "10");
        press(FormId::In_2, ControlId::PB_Continue);
        type(DataForm::In_3, ControlId::B_DIST, "12");
        type(DataForm::In_3, ControlId::C_TO, "XYZ");
        press(FormId::In_3, ControlId::Do_It);
        ui.run_tick();
        ASSERT_TRUE(ui.form(FormId::Output_L) && ui.form(FormId::Output_L)->shown);
    }
    // The front end merely notes the end and the walk goes on, so one test can count several ends.
    int ends() const { return static_cast<int>(std::count(ui.log.begin(), ui.log.end(), "end")); }
    // Derived from last_input_path() so that the tests follow the program to whichever folder it
    // keeps Last_input.txt in.
    fs::path cases() const { return last_input_path(dir).parent_path() / "cases"; }

    // The order of the members counts: dir is taken from scratch, and walk comes last because it
    // depends on the ones above it.
    fsf::test::ScratchDirectory scratch{"menu"};
    const fs::path dir = scratch.path();
    MemoryFrontEnd ui;
    FixedResults library;
    std::unique_ptr<Walk> walk;
};

// The lines of the copied text for the transmitter form after
// to_output_p/to_output_l: every box in the order of the table.
std::vector<std::string> transmitter_lines(const std::string& lon, const std::string& ew,
                                           const std::string& lat, const std::string& power) {
    // A label, a tab and the box's text; an empty box still gives its line, with nothing after the
    // tab. The labels are compared byte for byte, spelling and double blanks included, so a
    // changed caption has to be changed here too.
    return {
        "Transmitter data",
        "Longitude   Degrees\t" + lon,
        "E/W\t" + ew,
        "Minutes (LONG_M)\t",
        "Seconds (LONG_S)\t",
        "Latitude   Degrees\t" + lat,
        "Minutes (LAT_M)\t",
        "Seconds (LAT_S)\t",
        "Tx height above sea level (if known, else height is taken from terrain database):\t",
        "Tx antenna height:\t",
        "Tx horizontal antenna type:\t",
        "Azimuth:\t",
        "Tx vertival antenna type:\t",
        "Elevation:\t",
        "Maximum radiated power:\t" + power,
        "Type (E or I):\t",
        "Tx frequency: (TX_F)\t",
        "Tx frequency: (TX_FE)\t",
        "Channel occupation (0 = noncontinuous, 1 = continuous):\t",
        "Distance over sea (if empty, automatic detection):\t",
        "Sea temperature (W or C):\t",
        "Radius of Tx service area:\t",
    };
}

TEST_F(MenuTest, CopyResultsOfOutputPGivesTitleModeValuesSentencesAndInput) {
    to_output_p();
    menu(FormId::Output_P, MenuCommand::CopyResults);
    // A value with a unit has a second tab before it. \xB5 is the micro sign as a single Latin-1
    // byte, not UTF-8, and the escape ends there because V is no hex digit. The distance 123.45 is
    // expected with one decimal, as 123.5.
    std::vector<std::string> want = {
        "Results",
        "Mode of calculation\t0   Normal Vienna Agreement point to point calculations",
        "Vesion number of the QEV subroutine:\tV1.2.3",
        "Error value:\t0",
        "Calculation mode:\t0",
        "Calculated field strength:\t52.50\tdB\xB5V/m",
        "Calculated Tx co-ordinates:\t010E2030 50N3040",
        "Permissible field strength:\t40.25\tdB\xB5V/m",
        "Calculated Rx co-ordinates:\t011E0000 52N0000",
        "Protection margin:\t-12.25\tdB",
        "Distance Tx - Rx:\t123.5\tkm",
        "Power of the reference transmitter:\t10.5\tdBW",
        "No height of the transmitter site is given. The height is taken from the terrain "
        "database.",
        "Free space field strength is used, because the 1st Fresnel zone is free.",
    };
    for (const std::string& l : transmitter_lines("10", "E", "50", "20")) want.push_back(l);
    // Nothing was typed into the Deygout box, so its Y is the form's own default, which the copy
    // has to show like a typed entry.
    const std::vector<std::string> receiver = {
        "Receiver- and additional data",
        "Deygout-methode allowed (Y / N):\tY",
        "Longitude   Degrees\t11",
        "E/W\tE",
        "Minutes (LONG_M)\t",
        "Seconds (LONG_S)\t",
        "Latitude   Degrees\t52",
        "Minutes (LAT_M)\t",
        "Seconds (LAT_S)\t",
        "Rx height above sea level (if known, else height is taken from terrain database):\t",
        "Rx antenna height:\t",
        "Rx horizontal antenna type:\t",
        "Azimuth:\t",
        "Rx vertival antenna type:\t",
        "Elevation:\t",
        "Rx frequency: (RX_F)\t",
        "Rx frequency: (RX_FE)\t",
        "Gain of Rx antenna:\t",
        "Type (E or I):\t",
        "Designation of emission of Tx (first 4 characters):\t",
        "Designation of emission of Rx (first 4 characters):\t",
        "Radius of Rx service area:\t",
        "Input value of permissible field strength (if blank, value is taken from Vienna "
        "Agreement :\t",
        "Depolarization loss:\t",
        "Input value for correction factor according frequency difference (if blank, value "
        "from Vienna Agreement):\t",
    };
    for (const std::string& l : receiver) want.push_back(l);
    // The whole text is compared, so an extra, missing or moved line fails, and lines_of() checks
    // the last line end.
    EXPECT_EQ(lines_of(ui.clipboard), want);
}

TEST_F(MenuTest, CopyResultsOfOutputLGivesItsValuesInTheFormsOrder) {
    // Must come before to_output_l(), whose tick calls the library. The value has to appear
    // unchanged in the line for the error value.
    library.err_value = 1026;
    to_output_l();
    menu(FormId::Output_L, MenuCommand::CopyResults);
    // The decimals differ by value: the distance 12.5 is given as 12.500, the direction as 271.50
    // and the antenna height as 55.5. The line point has two blanks between its parts, the
    // transmitter's co-ordinates one.
    std::vector<std::string> want = {
        "Results",
        "Mode of calculation\t-3  ERMES point to coordination line calculations (h2 = 3m, Ep = 12 "
        "dB\xB5V/m, 10% time)",
        "Vesion number of the QEV subroutine:\tV1.2.3",
        "Error value:\t1026",
        "Calculation mode:\t-3",
        "Maximum field strength on the line:\t33.13\tdB\xB5V/m",
        "Country of transmitter:\t",
        "Permissible field strength:\t40.25\tdB\xB5V/m",
        "Country to calculate to:\tXYZ",
        "Protection margin:\t-12.25\tdB",
        "Line point with the highest field strength:\t012E3000  51N2000",
        "Calculated Tx co-ordinates:\t010E2030 50N3040",
        "Distance to this point:\t12.500\tkm",
        "Direction to this point:\t271.50\tdegrees",
        "Height of Tx (terrain database):\t412\tm",
        "Eff. TX - antenna height  (ITU_R):\t55.5\tm",
        "Terrain irregularity:\t80.3\tm",
        "Corr. factor according to terr. irregularity:\t-1.50\tdB",
        "Selected (border-) line data is not available.",
        "The calculation is performed on the  12 km line.",
        "No height of the transmitter site is given. The height is taken from the terrain "
        "database.",
        "Free space field strength is used, because the 1st Fresnel zone is free.",
    };
    // Only the longitude was typed on this way, so the other transmitter lines end at their tab.
    for (const std::string& l : transmitter_lines("10", "", "", "")) want.push_back(l);
    const std::vector<std::string> line = {
        "Line data and additional input",
        "Distance to the border line:\t12",
        "Country code of the transmitter:\t",
        "Country code to calculate to:\tXYZ",
        "Input value of permissible field strength (if blank, value is taken from Vienna "
        "Agreement :\t",
        "Input value of maximum crossborder range (if blank, value is taken from Vienna "
        "Agreement):\t",
    };
    for (const std::string& l : line) want.push_back(l);
    EXPECT_EQ(lines_of(ui.clipboard), want);
}

// A case saved from a data form is opened by a second program run: the
// same scalars and record, on to the transmitter form.
TEST_F(MenuTest, ACaseSavedAndOpenedAgainGivesTheSameRecord) {
    walk->events().option_chosen(FormId::In_1, -3);
    press(FormId::In_1, ControlId::PB_CONTINUE);
    type(DataForm::In_2, ControlId::LONG_D, "9");
    // Typed small on purpose: the reopened case must show it as a capital W.
    type(DataForm::In_2, ControlId::E_W, "w");
    type(DataForm::In_2, ControlId::TX_P, "17.5");
    press(FormId::In_2, ControlId::PB_Continue);
    // A negative distance shows that the sign survives the file. B_DIST is compared apart from the
    // record further down, as it is one of the scalars.
    type(DataForm::In_3, ControlId::B_DIST, "-4");
    type(DataForm::In_3, ControlId::C_TO, "XYZ");
    ui.files_to_choose = {dir / "kept" / "first.txt"};
    // The folder has to exist before the save, because saving does not create the folder of a
    // chosen file.
    fs::create_directories(dir / "kept");
    menu(FormId::In_3, MenuCommand::SaveCaseAs);
    // The dialog opened in the cases folder beside Last_input.txt, made for
    // it and gone again, since the case was saved elsewhere.
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].folder, cases());
    EXPECT_FALSE(fs::exists(cases()));
    EXPECT_EQ(ui.dialogs[0].title, "Save case as");
    const std::string saved = file_bytes(dir / "kept" / "first.txt");
    const CalculationCase& before = walk->calculation_case();
    // A saved case has the same bytes as Last_input.txt would have for this case, so one reader
    // can serve both.
    EXPECT_EQ(saved, last_input_contents(before, before.compose_intstr()));

    MemoryFrontEnd second_ui;
    auto second = make_walk(second_ui);
    second_ui.files_to_choose = {dir / "kept" / "first.txt"};
    // Opening a case skips the mode form, since the mode comes from the file, and goes straight to
    // the transmitter form.
    second->events().menu_chosen(FormId::In_1, MenuCommand::OpenCase);
    ASSERT_EQ(second_ui.dialogs.size(), 1u);
    EXPECT_EQ(second_ui.dialogs[0].title, "Open case");
    EXPECT_TRUE(second_ui.form(FormId::In_2)->shown);
    EXPECT_FALSE(second_ui.form(FormId::In_1)->shown);
    const CalculationCase& after = second->calculation_case();
    EXPECT_EQ(after.CMODE, -3);
    EXPECT_EQ(after.B_DIST, before.B_DIST);
    EXPECT_EQ(after.compose_intstr(), before.compose_intstr());
    EXPECT_EQ(second->box(DataForm::In_2, ControlId::E_W).text(), "W");
    // The boxes of the line form are filled as well, although that form has not been reached yet
    // in this run.
    EXPECT_EQ(second->box(DataForm::In_3, ControlId::C_TO).text(), "XYZ");

    // The folder chosen last is where the next dialog of the run opens.
    ui.files_to_choose.clear();
    // With no file left to choose, this dialog is cancelled, but its folder and proposed name are
    // noted all the same.
    menu(FormId::In_3, MenuCommand::SaveCaseAs);
    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[1].folder, dir / "kept");
    // It proposes the name the case was saved under.
    EXPECT_EQ(ui.dialogs[0].file_name, "case.txt");
    EXPECT_EQ(ui.dialogs[1].file_name, "first.txt");
}

// A file that cannot serve gives the recall's own message, names the file
// chosen and leaves the mode form and the case as they were.
TEST_F(MenuTest, ADamagedCaseGivesTheRecallsMessage) {
    struct Row {
        const char* bytes;  // null: no file
    };
    // The first text breaks off inside its quoted part, the second has a letter where a number
    // belongs, and the third row stands for a file that does not exist.
    const Row rows[] = {{"0,0,0,0.5\r\n\"cut"}, {"x,0,0,0\r\n"}, {nullptr}};
    for (const Row& r : rows) {
        const fs::path file = dir / "damaged.txt";
        // Both files of the row before are removed, so the null row really finds neither. Removing
        // a file that is not there is no error.
        fs::remove(file);
        fs::remove(last_input_path(dir));
        if (r.bytes) {
            std::ofstream(file, std::ios::binary) << r.bytes;
            std::ofstream(last_input_path(dir), std::ios::binary) << r.bytes;
        }
        // What the recall of Last_input.txt says of the same bytes.
        ui.recorded.texts.clear();
        // The recall runs on the same bytes first, and its message serves as the pattern, so the
        // test does not repeat the wording.
        press(FormId::In_1, ControlId::Last_Inp);
        ASSERT_EQ(ui.recorded.texts.size(), 1u);
        std::string expected = ui.recorded.texts[0];
        const std::string last = path_text(last_input_path(dir));
        // Swapping the path makes the expected message. If the recall did not name its file,
        // find() would give npos and replace() would throw, failing the test.
        expected.replace(expected.find(last), last.size(), path_text(file));

        ui.recorded.texts.clear();
        ui.files_to_choose = {file};
        // Taken after the failed recall and before the open, so the comparison below shows the
        // effect of the open alone.
        const std::string record = walk->calculation_case().compose_intstr();
        menu(FormId::In_1, MenuCommand::OpenCase);
        EXPECT_EQ(ui.recorded.texts, std::vector<std::string>{expected});
        EXPECT_TRUE(ui.form(FormId::In_1)->shown);
        EXPECT_EQ(walk->calculation_case().compose_intstr(), record);
    }
}

// Looking keeps no folder: dialogs, cancelled, leave no cases folder; the
// first case saved into it keeps it, and the next run's dialogs open there.
TEST_F(MenuTest, TheCasesFolderIsKeptOnlyByAFileSavedIntoIt) {
    // An empty queue makes the front end answer each dialog with a cancel.
    ui.files_to_choose = {};
    menu(FormId::In_1, MenuCommand::OpenCase);
    press(FormId::In_1, ControlId::PB_CONTINUE);
    menu(FormId::In_2, MenuCommand::SaveCaseAs);
    ASSERT_EQ(ui.dialogs.size(), 2u);
    // The open dialog shows the folder of Last_input.txt, the save dialog
    // the cases folder, made for it.
    EXPECT_EQ(ui.dialogs[0].folder, cases().parent_path());
    EXPECT_EQ(ui.dialogs[1].folder, cases());
    EXPECT_FALSE(fs::exists(cases()));
    ui.files_to_choose = {cases() / "first.txt"};
    menu(FormId::In_2, MenuCommand::SaveCaseAs);
    // The test never creates the folder itself: the save dialog made it, and the file saved there
    // keeps it from being removed.
    EXPECT_TRUE(fs::is_regular_file(cases() / "first.txt"));

    // A fresh walk has no folder remembered from an earlier dialog, so it opens in the cases
    // folder because that folder now exists.
    MemoryFrontEnd next_ui;
    auto next = make_walk(next_ui);
    next->events().menu_chosen(FormId::In_1, MenuCommand::OpenCase);
    ASSERT_EQ(next_ui.dialogs.size(), 1u);
    EXPECT_EQ(next_ui.dialogs[0].folder, cases());
}

// A file that cannot be written is a message naming it and the reason; a
// file in its place stays as it was.
TEST_F(MenuTest, ASaveThatFailsSaysWhyAndLosesNothing) {
    press(FormId::In_1, ControlId::PB_CONTINUE);
    // Drops whatever the start-up reported, so that the messages counted below come from the two
    // saves.
    ui.recorded.texts.clear();
    // Two ways to fail: a file in a folder that does not exist, and a path that is itself a
    // directory.
    ui.files_to_choose = {dir / "no such folder" / "case.txt", dir};
    menu(FormId::In_2, MenuCommand::SaveCaseAs);
    menu(FormId::In_2, MenuCommand::SaveCaseAs);
    ASSERT_EQ(ui.recorded.texts.size(), 2u);
    for (const auto& [text, file] :
         {std::pair{ui.recorded.texts[0], dir / "no such folder" / "case.txt"},
          std::pair{ui.recorded.texts[1], dir}}) {
        const std::string start = "The case could not be saved as " + path_text(file) + ": ";
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        // After the colon and blank, at least two more characters are wanted. The reason's wording
        // comes from the system and is not compared.
        EXPECT_GT(text.size(), start.size() + 1) << "no reason: " << text;
    }
    EXPECT_TRUE(fs::is_directory(dir));
    // A failed save must not leave behind a folder that it tried to make.
    EXPECT_FALSE(fs::exists(dir / "no such folder"));
    // A cancelled dialog writes nothing and says nothing.
    menu(FormId::In_2, MenuCommand::SaveCaseAs);
    EXPECT_EQ(ui.recorded.texts.size(), 2u);
}

TEST_F(MenuTest, SavedResultsAreTheBatchRowOrTheCopiedText) {
    to_output_p();
    // One entry for each dialog in the order of the menu calls below: two results files, the case,
    // then the results again. Copy results opens no dialog and takes none.
    ui.files_to_choose = {dir / "r.csv", dir / "r.TXT", dir / "case.txt", dir / "again.csv"};
    menu(FormId::Output_P, MenuCommand::SaveResultsAs);
    menu(FormId::Output_P, MenuCommand::SaveResultsAs);
    menu(FormId::Output_P, MenuCommand::CopyResults);
    // The ending decides the format, whatever its case: .TXT gives the copied text, .csv the row
    // of the batch program.
    EXPECT_EQ(file_bytes(dir / "r.TXT"), ui.clipboard);
    // Not saved as a case yet: the results are those of Last_input.txt.
    const std::string csv = file_bytes(dir / "r.csv");
    const std::string last = path_text(last_input_path(dir));
    EXPECT_EQ(csv, results_csv(last, "Last_input.txt", walk->results()));
    const std::vector<std::string> lines = lines_of(csv);
    ASSERT_EQ(lines.size(), 2u);
    // The 18 characters are exactly the first three column names with their two commas.
    EXPECT_EQ(lines[0].substr(0, 18), "case,status,reason");
    // The 4 added characters are ",ok,", which follow the path of the case.
    EXPECT_EQ(lines[1].substr(0, last.size() + 4), last + ",ok,");
    // Field strength, permissible field strength, protection margin, reference power and distance,
    // rounded as on the form. The commas at both ends keep a part of a longer number from
    // matching.
    EXPECT_NE(lines[1].find(",52.50,40.25,-12.25,10.5,123.5,"), std::string::npos) << lines[1];

    // Saved as a case, the results bear the case file's name.
    menu(FormId::Output_P, MenuCommand::SaveCaseAs);
    menu(FormId::Output_P, MenuCommand::SaveResultsAs);
    EXPECT_EQ(file_bytes(dir / "again.csv"),
              results_csv(path_text(dir / "case.txt"), "case.txt", walk->results()));
    ASSERT_EQ(ui.dialogs.size(), 4u);
    EXPECT_EQ(ui.dialogs[0].file_name, "results.csv");
    EXPECT_EQ(ui.dialogs[0].filters.front().patterns, std::vector<std::string>{"*.csv"});
    EXPECT_TRUE(ui.recorded.texts.size() <= 1u);  // the start-up's message only
}

TEST_F(MenuTest, AboutNamesTheVersionAndAfterARunTheLibrarysVersion) {
    // Asked before any calculation, so there is no library version to name yet and the box has its
    // first line only.
    menu(FormId::In_1, MenuCommand::About);
    ASSERT_EQ(ui.titled.size(), 1u);
    EXPECT_EQ(ui.titled[0], std::string("About: fieldstrength ") + kProgramVersion);
    to_output_p();
    menu(FormId::Output_P, MenuCommand::About);
    ASSERT_EQ(ui.titled.size(), 2u);
    // A library in the process has no file to name.
    EXPECT_EQ(ui.titled[1],
              std::string("About: fieldstrength ") + kProgramVersion + "\nVERSION_NO: V1.2.3");
}

// A library that leaves its version blank has none to name.
TEST_F(MenuTest, AboutNamesNoVersionThatTheLibraryLeftBlank) {
    // Six blanks, as long as the default version, so they cover positions 375 to 380 completely.
    library.version = "      ";
    to_output_p();
    menu(FormId::Output_P, MenuCommand::About);
    ASSERT_EQ(ui.titled.size(), 1u);
    EXPECT_EQ(ui.titled[0], std::string("About: fieldstrength ") + kProgramVersion);
}

// Exit ends the program as the Exit buttons do; a command that the form does
// not offer does nothing.
TEST_F(MenuTest, ExitEndsTheProgramAndCommandsOfOtherFormsDoNothing) {
    // Each pair is a command that exists but is missing from that form's menus; Wait has no menus,
    // so even Exit is refused there. The form named in the event decides, not the one on the
    // screen.
    menu(FormId::In_1, MenuCommand::CopyResults);
    menu(FormId::In_1, MenuCommand::SaveCaseAs);
    menu(FormId::Output_P, MenuCommand::OpenCase);
    menu(FormId::Wait, MenuCommand::Exit);
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_TRUE(ui.clipboard.empty());
    EXPECT_EQ(ends(), 0);
    for (FormId f : {FormId::In_1, FormId::In_2, FormId::In_3, FormId::In_4, FormId::Output_P,
                     FormId::Output_L}) {
        // Counted anew for each form, so an Exit that ended twice or not at all is laid to the
        // right form. The forms need not be shown for this.
        const int before = ends();
        menu(f, MenuCommand::Exit);
        EXPECT_EQ(ends(), before + 1) << form_name(f);
    }
}

}  // namespace
}  // namespace fsf::forms
