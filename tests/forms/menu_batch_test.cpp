// A case and its results saved from the result form after a real run of the
// stand-in library, against the batch program given that saved case: the
// batch takes the case, and its results file is the one the form saved,
// byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "file_bytes.h"
#include "memory_front_end.h"
#include "platform_text.h"
#include "scratch_directory.h"
#include "walk.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;
using fsf::test::file_bytes;

std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The batch program on `files` with the data directories of `dir`; its
// standard output.
std::string batch_output(const fs::path& dir, const std::vector<fs::path>& files) {
    std::string command = quoted(BATCH_PROGRAM) + " --data-dir " + quoted(dir);
    for (const fs::path& f : files) command += " " + quoted(f);
    command += " >" + quoted(dir / "batch.out") + " 2>" + quoted(dir / "batch.err");
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << file_bytes(dir / "batch.err");
    return file_bytes(dir / "batch.out");
}

class MenuBatchTest : public ::testing::Test {
  protected:
    MenuBatchTest() : library(SharedLibrary::at_path(STAND_IN_LIBRARY)) {
        WalkOptions o;
        o.program_dir = dir;
        o.library = &library;
        walk = std::make_unique<Walk>(ui, std::move(o));
        walk->start();
    }
    ~MenuBatchTest() override { walk.reset(); }
    void press(FormId f, ControlId button) { walk->events().clicked(f, button); }
    void type(DataForm f, ControlId box, std::string_view text) {
        walk->box(f, box).set_text(text);
    }
    void menu(FormId f, MenuCommand c) { walk->events().menu_chosen(f, c); }

    fsf::test::ScratchDirectory scratch{"menu_batch"};
    const fs::path dir = scratch.path();
    MemoryFrontEnd ui;
    SharedLibrary library;
    std::unique_ptr<Walk> walk;
};

TEST_F(MenuBatchTest, SavedResultsAreTheBatchProgramsResultsForTheSavedCase) {
    // A receiver more than 1000 km away: the stand-in's error and sentences.
    press(FormId::In_1, ControlId::PB_CONTINUE);
    type(DataForm::In_2, ControlId::LONG_D, "10");
    type(DataForm::In_2, ControlId::E_W, "E");
    type(DataForm::In_2, ControlId::LAT_D, "50");
    press(FormId::In_2, ControlId::PB_Continue);
    type(DataForm::In_4, ControlId::LONG_D, "30");
    type(DataForm::In_4, ControlId::E_W, "E");
    type(DataForm::In_4, ControlId::LAT_D, "60");
    press(FormId::In_4, ControlId::DoIt);
    ui.run_tick();
    ASSERT_TRUE(ui.form(FormId::Output_P) && ui.form(FormId::Output_P)->shown);

    // A case's name is a file name, written as the system gave its bytes:
    // also one that is no UTF-8 (Latin-1 "déjà vu").
    for (const std::string name : {"far receiver.txt", "d\xE9j\xE0 vu.txt"}) {
        const fs::path case_file = dir / "cases" / name;
        ui.files_to_choose = {case_file, dir / "results.csv"};
        menu(FormId::Output_P, MenuCommand::SaveCaseAs);
        menu(FormId::Output_P, MenuCommand::SaveResultsAs);
        const std::string saved = file_bytes(dir / "results.csv");
        ASSERT_FALSE(saved.empty()) << name;
        EXPECT_NE(saved.find(name), std::string::npos) << saved;
        EXPECT_EQ(batch_output(dir, {case_file}), saved) << name;
    }
    // The stand-in's own file is named in the About box after the run.
    menu(FormId::Output_P, MenuCommand::About);
    ASSERT_EQ(ui.titled.size(), 1u);
    EXPECT_NE(ui.titled[0].find("\nCalculation library: " + path_text(fs::path(STAND_IN_LIBRARY))),
              std::string::npos)
        << ui.titled[0];
}

}  // namespace
}  // namespace fsf::forms
