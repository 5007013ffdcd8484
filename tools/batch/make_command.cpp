/*
 * Reads the command line of `make` and hands it to make_cases() as options. The parser fills a
 * MakeCommandLine with plain texts; ranges and lists of values are not interpreted here but passed
 * on as typed. After a successful parse, axes_in_order() goes through the options once more in the
 * order they were typed, because that order decides the order of the varied columns, and
 * offered_modes() adds the modes of the mode form. Refusals, whether from the parser or from
 * make_cases(), go back to the caller, which makes them an exit status.
 */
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

// The parts of `make`'s help other than its options.
fsf::batch::HelpPage make_help() {
    const std::string name = fsf::batch::kProgramName;
    fsf::batch::HelpPage page;
    page.usage = {name + " make TEMPLATE -o DIR [OPTION]..."};
    // The blank line inside this text is what makes help_page() start a second paragraph.
    page.description =
        "Makes a directory of cases from one template case (a file saved with \"Save case "
        "as\", or Last_input.txt): receivers along a bearing or on a grid, boxes given "
        "several values, one case for every combination.\n\n"
        "A value is typed into its box as on the forms, and one that the box warns about is "
        "refused with the box's message. Files are named by their values; DIR/cases.csv "
        "lists each case's values, the receiver's position and its distance and bearing "
        "from the transmitter. The format of a case file is described in docs/case-file.md.";
    // The braces hold a section's title, entries, verbatim lines and column. "Exit status" sets
    // column 9 in place of the default 30, since its terms are single digits. The lines under
    // "Examples" are not wrapped, so they carry their own indentation and breaks.
    page.sections = {
        {"Exit status",
         {{"0", "the cases were made"},
          {"2",
           "options, a template or values that cannot serve, a directory that cannot be "
           "made or written"}},
         {},
         9},
        {"Examples",
         {},
         {"  " + name + " make Last_input.txt -o sweep --along 45 \\", "      --distance 1..100:1",
          "  " + name + " make base.txt -o map --grid 9..11:0.1,49..51:0.1",
          "  " + name + " make base.txt -o power --vary TX_P=0..30:5 \\",
          "      --vary CMODE=0,1,3",
          "  " + name + " sweep --library new/libZIVIZ_O6.so -o new.csv"}},
    };
    return page;
}

// The modes offered by the mode form's option buttons.
std::vector<int> offered_modes() {
    // The modes are read from the form's layout, so a button added to or removed from the form
    // changes the list passed to make_cases() without a change here.
    std::vector<int> modes;
    for (const auto& control : fsf::forms::form_layout(fsf::forms::FormId::In_1).controls) {
        if (control.kind == fsf::forms::ControlKind::Option) modes.push_back(control.mode);
    }
    return modes;
}

// The command line of `make` as the parser fills it in.
struct MakeCommandLine {
    // The parser writes into these fields while it parses, so the object must stay in place until
    // then. They hold the text as typed, and an option that was not given leaves its field empty.
    std::string template_file, directory, bearing, distance, grid;
    // One element for each --vary, in the order typed; axes_in_order() relies on that order.
    std::vector<std::string> varied;
    std::size_t most = fsf::batch::kDefaultMostCases;
    // The options whose command-line order decides the order of the varied
    // columns.
    CLI::Option* along = nullptr;
    // The parser owns the options; these pointers serve to recognise them in its parse order and
    // to ask how often they were given, so they are valid only as long as the app.
    CLI::Option* distances = nullptr;
    CLI::Option* on_grid = nullptr;
    CLI::Option* vary = nullptr;
};

CLI::Validator whole_number_of_one_or_more() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // The value serves only for the check; the parser converts the text itself afterwards.
            // Reading into an unsigned type refuses "-1", a number too large for it sets an error
            // code, "10x" fails because reading ends before the x, and "0" fails the lower limit.
            std::size_t value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc{} && end == text.data() + text.size() && value >= 1) return {};
            return "\"" + text + "\" is not a whole number of 1 or more";
        },
        "");
}

void add_make_options(CLI::App& app, MakeCommandLine& line) {
    app.add_option("template", line.template_file, "The case that the cases are made from")
        ->required()
        ->type_name("TEMPLATE");
    app.add_option("-o,--output", line.directory, "The directory to make them in (new, or empty)")
        ->required()
        ->type_name("DIR");
    line.along = app.add_option("--along", line.bearing,
                                "Receivers on the great circle from the transmitter in this "
                                "direction, degrees clockwise from north")
                     ->type_name("BEARING");
    line.distances = app.add_option("--distance", line.distance,
                                    "The receivers' distances from the transmitter along "
                                    "--along, km: A..B:STEP or D1,D2,...")
                         ->type_name("A..B:STEP");
    line.on_grid = app.add_option("--grid", line.grid,
                                  "Receivers on a grid of decimal degrees, east and north "
                                  "positive")
                       ->type_name("LON_A..LON_B:STEP,LAT_A..LAT_B:STEP");
    // With expected(1) each --vary takes just the one text after it, so a template typed next is
    // still read as the template. TakeAll then collects the repeated ones instead of refusing
    // them. Commas do not split the text: "CMODE=0,1,3" stays one element.
    line.vary = app.add_option("--vary", line.varied,
                               "A box of the forms given each of these values, repeated for "
                               "every combination; FORM.BOX where two forms have the box "
                               "(In_4.LAT_D), CMODE for the mode")
                    ->type_name("BOX=A..B:STEP|BOX=V1,V2,...")
                    ->expected(1)
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--max-cases", line.most,
                   "Make up to this many cases (default: " +
                       std::to_string(fsf::batch::kDefaultMostCases) + ")")
        ->check(whole_number_of_one_or_more())
        ->type_name("N");
}

// What to vary, in command-line order. The distances go where --along or
// --distance appeared, whichever came first.
std::vector<fsf::batch::MakeAxis> axes_in_order(const CLI::App& app, const MakeCommandLine& line) {
    using Kind = fsf::batch::MakeAxis::Kind;
    std::vector<fsf::batch::MakeAxis> axes;
    bool distance_placed = false;
    std::size_t next_vary = 0;
    for (const CLI::Option* option : app.parse_order()) {
        // Either option can claim the place, but only if distances were given: --along alone adds
        // no axis. For "--along 45 --vary TX_P=0,5 --distance 1,2" the distance axis is placed at
        // --along, the box comes second, and --distance then adds nothing because the axis is
        // already placed.
        if ((option == line.along || option == line.distances) && line.distances->count() > 0 &&
            !distance_placed) {
            axes.push_back({Kind::Distance, line.distance});
            distance_placed = true;
        } else if (option == line.on_grid) {
            axes.push_back({Kind::Grid, line.grid});
        } else if (option == line.vary && next_vary < line.varied.size()) {
            // The parse order tells only that a --vary stood here, not its text, so the n-th one
            // met takes the n-th element of varied. The size check above keeps the index within
            // the list.
            axes.push_back({Kind::Box, line.varied[next_vary++]});
        }
    }
    return axes;
}

}  // namespace

// The caller passes the arguments from the word "make" on, so that word stands where the parser
// expects the program's name and is not read as the template.
fsf::batch::CommandOutcome make_command(int argc, char** argv) {
    CLI::App app;
    app.name(std::string(fsf::batch::kProgramName) + " make");
    fsf::batch::help_and_version(app, make_help());
    MakeCommandLine line;
    add_make_options(app, line);
    // The template and the directory are required options, so a parse that succeeds has both, and
    // the code below does not check for them again.
    auto parsed = fsf::batch::parse_command_line(app, [&] { app.parse(argc, argv); });
    if (!parsed) return parsed.failure();
    // The help or version is already printed, so this ends as a success, with no cases made.
    if (*parsed == fsf::batch::CommandLine::answered) return {};

    fsf::batch::MakeOptions options;
    options.template_file = fsf::path_from_text(line.template_file);
    options.directory = fsf::path_from_text(line.directory);
    // The bearing is set only if --along was given, so make_cases() can tell a missing bearing
    // from a typed one.
    if (line.along->count() > 0) options.bearing = line.bearing;
    options.most_cases = line.most;
    options.modes = offered_modes();
    options.axes = axes_in_order(app, line);
    auto made = fsf::batch::make_cases(options, std::cout);
    // The refusal leaves of_command_line false, so the user gets the reason without the hint about
    // --help that a failed parse adds.
    if (!made) return fsf::batch::Refusal{fsf::reason_of(made)};
    return {};
}
