// The walk through the seven forms against a front end held in memory:
// which form follows which act of the user, Wait around the run, the choice
// and filling of the result form, and the program's ends.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "environment.h"
#include "failure_text.h"
#include "file_bytes.h"
#include "front_end.h"
#include "memory_front_end.h"
#include "scratch_directory.h"
#include "walk.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;

// A library that answers with chosen cells and notes what the front end had
// been asked before the call.
class ChosenLibrary : public CalculationLibrary {
  public:
    explicit ChosenLibrary(Log& log) : log_(log) {}
    Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) override {
        ++calls;
        log_at_call = log_;
        record_seen.assign(buffer, static_cast<std::size_t>(length));
        if (failure) return Failure{*failure};
        cells.ERR_VALUE = err_value;
        cells.FS = 52.5f;
        if (cmode_after) cells.CMODE = *cmode_after;
        return {};
    }
    int calls = 0;
    Log log_at_call;
    std::string record_seen;
    std::optional<std::string> failure;  // the reason to fail with, if any
    std::optional<std::int32_t> cmode_after;
    std::int32_t err_value = 0;

  private:
    Log& log_;
};

class WalkTest : public ::testing::Test {
  protected:
    WalkTest() : library(ui.log) {
        WalkOptions o;
        o.program_dir = dir;
        o.library = &library;
        walk = std::make_unique<Walk>(ui, std::move(o));
    }
    ~WalkTest() override { walk.reset(); }
    void press(FormId f, ControlId button) { walk->events().clicked(f, button); }
    bool visible(FormId id) const { return ui.form(id) && ui.form(id)->shown; }
    // Only these forms are on the screen.
    void expect_only_visible(std::initializer_list<FormId> ids) const {
        for (FormId id : kAllForms) {
            const bool wanted = std::find(ids.begin(), ids.end(), id) != ids.end();
            EXPECT_EQ(visible(id), wanted) << form_name(id);
        }
    }
    int ends() const { return static_cast<int>(std::count(ui.log.begin(), ui.log.end(), "end")); }

    fsf::test::ScratchDirectory scratch{"walk"};
    const fs::path dir = scratch.path();
    MemoryFrontEnd ui;
    ChosenLibrary library;
    std::unique_ptr<Walk> walk;
};

TEST_F(WalkTest, StartShowsTheModeFormWithModeZeroAndLoadsTheReceiverFormHidden) {
    walk->start();
    expect_only_visible({FormId::In_1});
    EXPECT_EQ(ui.form(FormId::In_1)->option, 0);
    // Start-up writes "Y" into In_4's D_YN box: In_4 exists, hidden.
    ASSERT_NE(ui.form(FormId::In_4), nullptr);
    EXPECT_EQ(ui.form(FormId::In_4)->box(ControlId::D_YN)->text(), "Y");
    EXPECT_EQ(ui.form(FormId::In_2), nullptr);
    EXPECT_EQ(ui.form(FormId::In_3), nullptr);
    // Without PATH.DAT or DRIVE.DAT: the one start-up message.
    EXPECT_EQ(ui.recorded.texts,
              std::vector<std::string>{"Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used."});
    EXPECT_EQ(ends(), 0);
}

// A copy in a directory its user can write (the fixture's) reads PATH.DAT
// beside itself only: one in the user's configuration directory is passed
// over, the message about the missing files is shown and the record goes to
// the library with the directories on drive C.
TEST_F(WalkTest, AWritableCopyPassesTheUsersPathDatOverForDriveC) {
    test::EnvironmentGuard env;
    const fs::path config = dir / "config";
    fs::create_directories(config / "fieldstrength");
    std::ofstream(config / "fieldstrength" / "PATH.DAT", std::ios::binary)
        << "TOPO=G:\\T\r\nBORDER=G:\\B\r\nMORPHO=G:\\M\r\n";
#if defined(_WIN32)
    env.set("APPDATA", config.string());
#else
    env.set("XDG_CONFIG_HOME", config.string());
#endif
    walk->start();
    EXPECT_EQ(ui.recorded.texts,
              std::vector<std::string>{"Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used."});
    press(FormId::In_1, ControlId::PB_CONTINUE);
    press(FormId::In_2, ControlId::PB_Continue);
    press(FormId::In_4, ControlId::DoIt);
    ui.run_tick();
    ASSERT_EQ(library.calls, 1);
    auto field = [](std::string path) { return path.append(63 - path.size(), ' '); };
    EXPECT_EQ(library.record_seen.substr(185, 189),
              field("C:\\TOPO") + field("C:\\BORDER") + field("C:\\MORPHO"));
}

TEST_F(WalkTest, PointModeLeadsThroughTheReceiverFormAndWaitToOutputP) {
    walk->start();
    press(FormId::In_1, ControlId::PB_CONTINUE);
    expect_only_visible({FormId::In_2});
    // A box's change runs its check: the latitude degrees reach the record.
    walk->box(DataForm::In_2, ControlId::LAT_D).set_text("5");
    EXPECT_EQ(walk->calculation_case().get(Field::TX_COORD).substr(8, 2), "05");
    press(FormId::In_2, ControlId::PB_Continue);
    expect_only_visible({FormId::In_4});

    ui.log.clear();
    press(FormId::In_4, ControlId::DoIt);
    // The data form hidden, Wait shown, In_3 created for its timer, the timer
    // armed; the library is called on the tick only.
    EXPECT_EQ(ui.log,
              (Log{"In_4 hidden", "Wait created", "Wait shown", "In_3 created", "timer 10"}));
    EXPECT_EQ(library.calls, 0);
    expect_only_visible({FormId::Wait});

    ui.run_tick();
    EXPECT_EQ(library.calls, 1);
    // Wait was on the screen and painted when the library blocked.
    ASSERT_FALSE(library.log_at_call.empty());
    EXPECT_EQ(library.log_at_call.back(), "Wait painted");
    EXPECT_EQ(library.record_seen.size(), 459u);
    EXPECT_EQ(library.record_seen.substr(8, 2), "05");
    expect_only_visible({FormId::Output_P});
    EXPECT_EQ(ui.form(FormId::Output_L), nullptr);
    EXPECT_EQ(ui.form(FormId::Output_P)->values.at("Cmode_TXT"), "0");
    EXPECT_EQ(ui.form(FormId::Output_P)->values.at("FS_TXT"), "52.50");
    EXPECT_TRUE(fs::exists(dir / "Last_input.txt"));
    EXPECT_EQ(ends(), 0);
}

TEST_F(WalkTest, LineModeLeadsThroughTheLineDataFormToOutputL) {
    walk->start();
    walk->events().option_chosen(FormId::In_1, -3);
    EXPECT_EQ(walk->calculation_case().CMODE, -3);
    press(FormId::In_1, ControlId::PB_CONTINUE);
    press(FormId::In_2, ControlId::PB_Continue);
    expect_only_visible({FormId::In_3});
    walk->box(DataForm::In_3, ControlId::B_DIST).set_text("12");
    press(FormId::In_3, ControlId::Do_It);
    expect_only_visible({FormId::Wait});
    ui.run_tick();
    expect_only_visible({FormId::Output_L});
    EXPECT_EQ(ui.form(FormId::Output_P), nullptr);
    EXPECT_EQ(ui.form(FormId::Output_L)->values.at("Cmode_TXT"), "-3");
}

// The result form follows the mode as the library left it.
TEST_F(WalkTest, TheResultFormFollowsTheModeThatTheLibraryLeft) {
    library.cmode_after = -1;
    walk->start();
    press(FormId::In_1, ControlId::PB_CONTINUE);
    press(FormId::In_2, ControlId::PB_Continue);
    press(FormId::In_4, ControlId::DoIt);
    ui.run_tick();
    expect_only_visible({FormId::Output_L});
}

TEST_F(WalkTest, ALibraryThatCannotServeShowsItsFailureAndEndsTheProgram) {
    library.failure = "The library libZIVIZ_O6.so could not be loaded: gone";
    walk->start();
    ui.recorded.texts.clear();
    press(FormId::In_1, ControlId::PB_CONTINUE);
    press(FormId::In_2, ControlId::PB_Continue);
    press(FormId::In_4, ControlId::DoIt);
    ui.log.clear();
    ui.run_tick();
    EXPECT_EQ(ui.recorded.texts, std::vector<std::string>{*library.failure});
    EXPECT_EQ(ends(), 1);
    EXPECT_EQ(ui.form(FormId::Output_P), nullptr);
    EXPECT_EQ(ui.form(FormId::Output_L), nullptr);
}

// Every Exit and Cancel and the closing of a data or result form end the
// program; closing Wait changes nothing.
TEST_F(WalkTest, ExitCancelAndClosingEndTheProgramButClosingWaitDoesNot) {
    struct Case {
        FormId form;
        std::optional<ControlId> button;  // nothing: the form is closed
        int ends;
    };
    const Case cases[] = {
        {FormId::In_1, ControlId::PB_EXIT, 1},     {FormId::In_2, ControlId::PB_Exit, 1},
        {FormId::In_3, ControlId::Cancel, 1},      {FormId::In_4, ControlId::Cancel, 1},
        {FormId::Output_P, ControlId::PB_EXIT, 1}, {FormId::Output_L, ControlId::PB_EXIT, 1},
        {FormId::In_1, std::nullopt, 1},           {FormId::In_2, std::nullopt, 1},
        {FormId::In_3, std::nullopt, 1},           {FormId::In_4, std::nullopt, 1},
        {FormId::Output_P, std::nullopt, 1},       {FormId::Output_L, std::nullopt, 1},
        {FormId::Wait, std::nullopt, 0},           {FormId::Wait, ControlId::PB_EXIT, 0},
    };
    walk->start();
    for (const Case& c : cases) {
        const int before = ends();
        if (c.button) {
            press(c.form, *c.button);
        } else {
            walk->events().closed(c.form);
        }
        EXPECT_EQ(ends() - before, c.ends)
            << form_name(c.form) << " " << (c.button ? control_name(*c.button) : "closed");
    }
    // No end showed or hid a form.
    expect_only_visible({FormId::In_1});
}

TEST_F(WalkTest, TheRecallWithoutAFileStaysOnTheModeFormAndWithOneGoesOn) {
    walk->start();
    ui.recorded.texts.clear();
    press(FormId::In_1, ControlId::Last_Inp);
    ASSERT_EQ(ui.recorded.texts.size(), 1u);
    expect_only_visible({FormId::In_1});

    // A journey in mode -3 stores its input; a second program recalls it.
    walk->events().option_chosen(FormId::In_1, -3);
    press(FormId::In_1, ControlId::PB_CONTINUE);
    walk->box(DataForm::In_2, ControlId::LAT_D).set_text("7");
    press(FormId::In_2, ControlId::PB_Continue);
    press(FormId::In_3, ControlId::Do_It);
    ui.run_tick();
    ASSERT_TRUE(fs::exists(dir / "Last_input.txt"));

    MemoryFrontEnd second_ui;
    ChosenLibrary second_library(second_ui.log);
    WalkOptions o;
    o.program_dir = dir;
    o.library = &second_library;
    Walk second(second_ui, std::move(o));
    second.start();
    second.events().clicked(FormId::In_1, ControlId::Last_Inp);
    EXPECT_TRUE(second_ui.form(FormId::In_2) && second_ui.form(FormId::In_2)->shown);
    EXPECT_FALSE(second_ui.form(FormId::In_1)->shown);
    EXPECT_EQ(second.calculation_case().CMODE, -3);
    // The boxes show the recalled fields.
    EXPECT_EQ(second.box(DataForm::In_2, ControlId::LAT_D).text(), "07");
}

// After a write the caret stands at the end of what the box holds once its
// check has run, also where the check cut or rewrote the text inside the
// write.
TEST_F(WalkTest, AfterAWriteTheCaretStandsAtTheEndOfWhatTheCheckLeft) {
    struct Case {
        DataForm form;
        ControlId box;
        const char* written;
        const char* left;
    };
    const Case cases[] = {
        {DataForm::In_2, ControlId::LAT_D, "7", "7"},
        {DataForm::In_2, ControlId::LAT_D, "123", "12"},
        {DataForm::In_2, ControlId::LONG_D, "12345", "123"},
        {DataForm::In_2, ControlId::S_TEMP, "w", "W"},
        {DataForm::In_4, ControlId::DOA_TX, "16K0F3E", "16K0F3E"},
    };
    walk->start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(control_name(c.box)) + " <- " + c.written);
        walk->box(c.form, c.box).set_text(c.written);
        const MemoryTextBox* box = ui.form(form_of(c.form))->box(c.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.left);
        EXPECT_EQ(box->caret, std::string_view(c.left).size());
    }
}

// The program's tables with one change made to the table of one form.
struct ChangedTables {
    FormId form;
    std::function<void(FormLayout&)> change;
    std::array<FormLayout, std::size(kAllForms)> tables;

    ChangedTables(FormId f, std::function<void(FormLayout&)> c) : form(f), change(std::move(c)) {
        for (FormId id : kAllForms) tables[static_cast<std::size_t>(id)] = form_layout(id);
        change(tables[static_cast<std::size_t>(form)]);
    }
    const FormLayout& operator()(FormId id) const { return tables[static_cast<std::size_t>(id)]; }
};

void drop_control(FormLayout& f, ControlId id) {
    const auto before = f.controls.size();
    std::erase_if(f.controls, [&](const Control& c) { return c.id == id; });
    ASSERT_EQ(f.controls.size(), before - 1) << control_name(id);
}

TEST(WalkWiring, EachNameOfTheTypedListFindsItsControlAndEveryTableRowIsNamedByIt) {
    for (std::size_t i = 1; i < std::size(kControlNames); ++i) {
        const auto id = static_cast<ControlId>(i);
        EXPECT_EQ(control_id(control_name(id)), id) << control_name(id);
    }
    EXPECT_EQ(control_id(""), std::nullopt);
    EXPECT_EQ(control_id("Option19"), std::nullopt);
    for (FormId form : kAllForms) {
        for (const Control& c : form_layout(form).controls) {
            SCOPED_TRACE(std::string(form_name(form)) + " " + std::string(c.name()));
            EXPECT_EQ(control_id(c.name()),
                      c.id == ControlId::None ? std::nullopt : std::optional(c.id));
        }
    }
}

TEST(WalkWiring, TheProgramsTablesHoldEveryControlTheWalkWires) {
    EXPECT_EQ(fsf::test::failure_text(
                  check_wiring([](FormId id) -> const FormLayout& { return form_layout(id); })),
              std::nullopt);
}

TEST(WalkWiring, ATableLackingAControlTheWalkNeedsStopsTheStartWithItsName) {
    struct Case {
        FormId form;
        std::function<void(FormLayout&)> change;
        std::string message;
    };
    const Case cases[] = {
        {FormId::In_4, [](FormLayout& f) { drop_control(f, ControlId::DoIt); },
         "The form In_4 has no push button DoIt."},
        {FormId::In_3,
         [](FormLayout& f) {
             for (Control& c : f.controls)
                 if (c.id == ControlId::Do_It) c.id = ControlId::DoIt;
         },
         "The form In_3 has no push button Do_It."},
        {FormId::In_2, [](FormLayout& f) { drop_control(f, ControlId::TX_SA); },
         "The form In_2 has no box TX_SA."},
        // The box that the start-up itself writes.
        {FormId::In_4, [](FormLayout& f) { drop_control(f, ControlId::D_YN); },
         "The form In_4 has no box D_YN."},
        {FormId::In_3,
         [](FormLayout& f) {
             f.controls.push_back(
                 {ControlKind::TextBox, ControlId::Version_TXT, "", 0, 0, 375, 375});
         },
         "The box Version_TXT of the form In_3 has no check."},
        {FormId::Output_P, [](FormLayout& f) { drop_control(f, ControlId::D_TXT); },
         "The form Output_P has no value D_TXT."},
        {FormId::In_1, [](FormLayout& f) { f.tab_order.push_back(ControlId::RX_AZ); },
         "The form In_1 has no control RX_AZ."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        auto tables = std::make_shared<ChangedTables>(k.form, k.change);
        MemoryFrontEnd ui;
        ChosenLibrary library(ui.log);
        // The walk stops at the fault before it writes anything here.
        fsf::test::ScratchDirectory unused("walk_wiring");
        WalkOptions o;
        o.program_dir = unused.path();
        o.library = &library;
        o.tables = [tables](FormId id) -> const FormLayout& { return (*tables)(id); };
        Walk walk(ui, std::move(o));
        walk.start();
        // The fault alone, before any form is made; then the end.
        EXPECT_EQ(ui.recorded.texts, std::vector<std::string>{k.message});
        EXPECT_EQ(ui.log, Log{"end"});
    }
}

}  // namespace
}  // namespace fsf::forms
