// The check run by one keystroke, for a box of each family. No message box is
// shown; the messages are only counted.
#include <benchmark/benchmark.h>

#include "box_checks.h"

namespace {

class CountingMessages : public fsf::Messages {
  public:
    void show(std::string_view) override { ++count; }
    long count = 0;
};

struct Family {
    const char* name;
    fsf::DataForm form;
    fsf::ControlId box;
    const char* before;  // the box's text before the keystroke
    const char* after;   // the box's text after it
};

// The two texts of a row must differ, because the benchmark alternates between them and equal
// texts would leave nothing to change.
const Family kFamilies[] = {
    {"coordinate digits", fsf::DataForm::In_2, fsf::ControlId::LAT_D, "1", "12"},
    {"east or west", fsf::DataForm::In_2, fsf::ControlId::E_W, "", "w"},
    {"right-aligned height", fsf::DataForm::In_2, fsf::ControlId::H_TX, "12", "123"},
    {"antenna type", fsf::DataForm::In_2, fsf::ControlId::TX_ATH, "000ND0", "000ND00"},
    {"formatted azimuth", fsf::DataForm::In_2, fsf::ControlId::TX_AZ, "12", "12.5"},
    {"formatted frequency", fsf::DataForm::In_2, fsf::ControlId::TX_F, "147.7", "147.77"},
    {"unit letter", fsf::DataForm::In_2, fsf::ControlId::TX_FE, "", "M"},
    {"service area", fsf::DataForm::In_2, fsf::ControlId::TX_SA, "1", "12"},
    {"designation", fsf::DataForm::In_4, fsf::ControlId::DOA_TX, "16K", "16K0"},
    {"Deygout switch", fsf::DataForm::In_4, fsf::ControlId::D_YN, "Y", "N"},
    {"permissible field strength", fsf::DataForm::In_4, fsf::ControlId::I_PFS, "45", "45.5"},
    {"border distance", fsf::DataForm::In_3, fsf::ControlId::B_DIST, "2", "25"},
    {"country code", fsf::DataForm::In_3, fsf::ControlId::C_TO, "A", "AB"},
    {"cross-border range", fsf::DataForm::In_3, fsf::ControlId::I_MCR, "1", "12"},
};

// Half of the timed changes make the keystroke and half undo it, so the reported time averages
// both directions.
void BM_Keystroke(benchmark::State& state, Family family) {
    fsf::CalculationCase c;
    CountingMessages messages;
    fsf::MemoryBox box(fsf::box_check(family.form, family.box, c, messages));
    bool flip = false;
    for (auto _ : state) {
        // The second text comes first, since flip starts false: the service area box is given
        // "12", "1", "12" and so on.
        box.set_text(flip ? family.before : family.after);
        flip = !flip;
        benchmark::DoNotOptimize(c.get(fsf::Field::TX_COORD).data());
    }
    // A value of 1 is one message per change on average; 0.5 fits a family where one direction
    // raises a message and the other none.
    state.counters["messages_per_change"] =
        static_cast<double>(messages.count) / static_cast<double>(state.iterations());
}

// Returns a value only so that it can initialise a constant, which makes the registration run
// during static initialisation.
int register_all() {
    for (const Family& f : kFamilies) {
        benchmark::RegisterBenchmark((std::string("Keystroke/") + f.name).c_str(), BM_Keystroke, f);
    }
    return 0;
}
// Must stay below kFamilies, because objects in one source file are initialised in the order of
// their definitions.
const int registered = register_all();

}  // namespace
