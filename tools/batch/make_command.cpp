#include "make_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "batch_program.h"
#include "form_layouts.h"
#include "make_cases.h"
#include "output_text.h"
#include "platform_text.h"

namespace {

constexpr const char* kMakeFooter =
    R"(A value is typed into its box as on the forms, and one that the box warns
about is refused with the box's message. Files are named by their values;
DIR/cases.csv lists each case's values, the receiver's position and its
distance and bearing from the transmitter. The format of a case file is
described in docs/case-file.md.

Examples:
  fieldstrength-batch make Last_input.txt -o sweep --along 45 --distance 1..100:1
  fieldstrength-batch make base.txt -o map --grid 9..11:0.1,49..51:0.1
  fieldstrength-batch make base.txt -o power --vary TX_P=0..30:5 --vary CMODE=0,1,3
  fieldstrength-batch sweep --library new/libZIVIZ_O6.so -o new.csv)";

// The modes of the mode form's option buttons.
std::vector<int> offered_modes() {
    std::vector<int> modes;
    for (const auto& control : fsf::forms::form_layout(fsf::forms::FormId::In_1).controls) {
        if (control.kind == fsf::forms::ControlKind::Option) modes.push_back(control.mode);
    }
    return modes;
}

}  // namespace

int make_command(int argc, char** argv) {
    CLI::App app{
        "Makes a directory of cases from one template case (a file saved with \"Save case "
        "as\", or Last_input.txt): receivers along a bearing or on a grid, boxes given "
        "several values, one case for every combination."};
    app.name(std::string(fsf::batch::kProgramName) + " make");
    app.footer(kMakeFooter);
    std::string template_file, directory, bearing, distance, grid;
    std::vector<std::string> varied;
    std::size_t most = fsf::batch::kDefaultMostCases;
    app.add_option("template", template_file, "The case that the cases are made from")
        ->required()
        ->type_name("TEMPLATE");
    app.add_option("-o,--output", directory, "The directory to make them in (new, or empty)")
        ->required()
        ->type_name("DIR");
    auto* along = app.add_option("--along", bearing,
                                 "Receivers on the great circle from the transmitter in this "
                                 "direction, degrees clockwise from north")
                      ->type_name("BEARING");
    auto* distances = app.add_option("--distance", distance,
                                     "The receivers' distances from the transmitter along "
                                     "--along, km: A..B:STEP or D1,D2,...")
                          ->type_name("A..B:STEP");
    auto* on_grid = app.add_option("--grid", grid,
                                   "Receivers on a grid of decimal degrees, east and north "
                                   "positive")
                        ->type_name("LON_A..LON_B:STEP,LAT_A..LAT_B:STEP");
    auto* vary = app.add_option("--vary", varied,
                                "A box of the forms given each of these values, repeated for "
                                "every combination; FORM.BOX where two forms have the box "
                                "(In_4.LAT_D), CMODE for the mode")
                     ->type_name("BOX=A..B:STEP|BOX=V1,V2,...")
                     ->expected(1)
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--max-cases", most,
                   "Make up to this many cases (default: " +
                       std::to_string(fsf::batch::kDefaultMostCases) + ")")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                std::size_t value = 0;
                auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (ec == std::errc{} && end == text.data() + text.size() && value >= 1) return {};
                return "\"" + text + "\" is not a whole number of 1 or more";
            },
            ""))
        ->type_name("N");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::cerr << fsf::batch::kProgramName << " make: " << fsf::batch::terminal_text(e.what())
                  << "\n";
        return fsf::batch::kCannotRun;
    }

    fsf::batch::MakeOptions options;
    options.template_file = fsf::path_from_text(template_file);
    options.directory = fsf::path_from_text(directory);
    if (along->count() > 0) options.bearing = bearing;
    options.most_cases = most;
    options.modes = offered_modes();
    // The varied columns come in the order of the command line.
    using Kind = fsf::batch::MakeAxis::Kind;
    bool distance_placed = false;
    std::size_t next_vary = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if ((option == along || option == distances) && distances->count() > 0 &&
            !distance_placed) {
            options.axes.push_back({Kind::Distance, distance});
            distance_placed = true;
        } else if (option == on_grid) {
            options.axes.push_back({Kind::Grid, grid});
        } else if (option == vary && next_vary < varied.size()) {
            options.axes.push_back({Kind::Box, varied[next_vary++]});
        }
    }
    return fsf::batch::make_cases(options, std::cout, std::cerr);
}
