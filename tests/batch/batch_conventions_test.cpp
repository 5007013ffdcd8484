// The batch's command line as people and scripts expect it of a program of
// this kind: help filled to the terminal, a version that names the licence,
// messages that say what was wrong, the standard input as one case or as a
// list of names, nothing run when the inputs or the library cannot serve,
// exit statuses as the help states them, and case names that are the same
// bytes on Linux and Windows. Every case runs the real program.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "batch_test_support.h"
#include "program_version.h"

namespace fsf::batch {
namespace {

namespace fs = std::filesystem;
using test::csv_records;
using test::file_bytes;
using test::ProgramRun;
using test::quoted;
using test::run_program;
using test::ScratchDir;
using test::write_case;
using test::write_file;

// The lines of a text, without their line ends (on Windows the help and
// the version are text, with CR LF).
std::vector<std::string> lines_of(const std::string& text) {
    // std::getline drops the line feed and the loop drops one carriage return before it, so
    // "a\r\n\r\nb" gives "a", "" and "b". A line feed at the very end adds no empty line, and an
    // empty text gives an empty vector.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// std::remove moves the kept characters to the front and erase cuts off the rest. Each carriage
// return goes, wherever it stands, not just one before a line feed.
std::string without_carriage_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The lines of a help before its examples, which stand as they are typed.
std::vector<std::string> filled_lines(const std::string& help) {
    std::vector<std::string> lines = lines_of(help);
    // The heading has to be a whole line. Where there is none, find gives the end, nothing is
    // erased and the entire text is measured.
    lines.erase(std::find(lines.begin(), lines.end(), "Examples:"), lines.end());
    return lines;
}

// Counts bytes. No lines at all give 0, which passes any upper limit, so the callers also set a
// lower one.
std::size_t longest(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const std::string& line : lines) n = std::max(n, line.size());
    return n;
}

// The command that hands `file` to the program's standard input, put in
// front of it.
std::string piped(const fs::path& file) {
#if defined(_WIN32)
    return "type " + quoted(file.string()) + " | ";
#else
    // The pipe sign is part of the result, so the program's command can follow directly. Anything
    // else that goes in front, such as a change of directory, has to stand before this text.
    return "cat " + quoted(file.string()) + " | ";
#endif
}

// A directory with a PATH.DAT, so that the data-directory step says nothing
// and the messages of a run are its own.
struct Place {
    ScratchDir dir;
    explicit Place(const std::string& name) : dir(name) {
        write_file(dir / "PATH.DAT", "TOPO=/t\r\nBORDER=/b\r\nMORPHO=/m\r\n");
    }
    // Works on its own copy of the arguments and appends to the end, so a caller's list can be
    // used again for its failure message.
    std::vector<std::string> with(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--data-dir", dir.string(), "--quiet"});
        return arguments;
    }
};

TEST(BatchConventions, HelpIsFilledToEightyColumnsAndStatesTheExitStatuses) {
    Place place("help");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"merge", "--help"}}) {
        // Names the failing form in the output: "--help --help", "-h -h" or "--help merge".
        SCOPED_TRACE(arguments.back() + " " + arguments.front());
        ProgramRun help = run_program(arguments, place.dir.path());
        help.out = without_carriage_returns(help.out);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.out.starts_with("Usage: fieldstrength-batch ")) << help.out;
        const std::vector<std::string> lines = filled_lines(help.out);
        // Filled, not merely short: the paragraphs reach close to the edge.
        EXPECT_LE(longest(lines), 80u) << help.out;
        // The lower limit also fails an empty help, whose longest line would be 0 and would pass
        // the limit of 80.
        EXPECT_GE(longest(lines), 74u) << help.out;
        // The line feeds tie the heading to the start of a line and the entry for 0 to the line
        // right below it. The number appearing somewhere in a sentence would not do.
        EXPECT_NE(help.out.find("\nExit status:\n  0 "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("\n  2 "), std::string::npos) << help.out;
    }
    // The parts below are looked for in the main help alone; the help of merge is held just to the
    // checks in the loop above.
    const std::string help =
        without_carriage_returns(run_program({"--help"}, place.dir.path()).out);
    for (const char* part : {"\n  1 ", "\n  128+N ", "--files-from=FILE", "-V, --version",
                             "\n  merge SHARD.csv... -o ALL.csv"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
    }

    // The statuses are the ones the help states.
    write_case(place.dir / "a.txt", {});
    // Text that is no saved case: the file exists, so the run gets as far as reading it, and the
    // failure is that of a case and not of the arguments.
    write_file(place.dir / "broken.txt", "no saved input");
    const std::string library = STAND_IN_LIBRARY;
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> table = {
        {{(place.dir / "a.txt").string(), "--library", library}, 0},
        {{(place.dir / "broken.txt").string(), "--library", library}, 1},
        {{(place.dir / "a.txt").string(), "--jobs", "0"}, 2},
        {{(place.dir / "a.txt").string(), "--no-such-option"}, 2},
    };
    for (const Case& c : table) {
        const ProgramRun run = run_program(place.with(c.arguments), place.dir.path());
        EXPECT_EQ(run.status, c.status) << c.arguments.back() << "\n" << run.err;
    }
}

#if !defined(_WIN32)

// The help as it appears on a terminal of `columns` characters.
std::string help_on_terminal(unsigned short columns) {
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
    // grantpt and unlockpt have to succeed before the other side can be opened by name.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no terminal to be had";
        return {};
    }
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 40;
    // The width is set before the program starts, so it is already there when the program asks for
    // it.
    EXPECT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the new process becomes the terminal's other side; its standard input and
    // error stay those of the test. The test itself does not open that side, since a copy held
    // here would keep the read loop from seeing the end.
    posix_spawn_file_actions_addopen(&actions, 1, ptsname(master), O_RDWR | O_NOCTTY, 0);
    // argv takes pointers to writable characters, so both texts live in strings that outlast the
    // call.
    std::string program = BATCH_PROGRAM, flag = "--help";
    char* argv[] = {program.data(), flag.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The terminal's end reads the end of the text once the program has
    // closed its side.
    std::string out;
    char buffer[4096];
    for (;;) {
        // Reading comes before waitpid: a terminal buffers a limited amount, and a program with
        // more to write would block while the test waited for it to end.
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            // A read interrupted by a signal is tried again. Any other error ends the loop as well
            // as 0 does, because Linux reports a closed other side as EIO and not as an end of
            // file.
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // Both halves are needed: the exit status means something only if the process ended by itself
    // and not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return without_carriage_returns(out);  // the terminal's line ends
}

TEST(BatchConventions, HelpOnATerminalIsFilledToItsWidth) {
    const std::string narrow = help_on_terminal(56);
    const std::string wide = help_on_terminal(132);
    EXPECT_LE(longest(filled_lines(narrow)), 56u) << narrow;
    EXPECT_GE(longest(filled_lines(narrow)), 50u) << narrow;
    EXPECT_LE(longest(filled_lines(wide)), 132u) << wide;
    // More than 100 shows that the width of the terminal is used: a help filled to a fixed 80
    // columns would pass the upper limit of 132 but fail here.
    EXPECT_GT(longest(filled_lines(wide)), 100u) << wide;
    // The same words either way.
    auto words = [](const std::string& text) {
        // Extraction splits at any white space, so where the lines break makes no difference. The
        // examples are compared too, as the whole text is passed in.
        std::istringstream in(text);
        std::vector<std::string> out;
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    };
    EXPECT_EQ(words(narrow), words(wide));
}

#endif

TEST(BatchConventions, VersionNamesTheCopyrightAndTheLicence) {
    ScratchDir dir("version");
    const std::vector<std::string> licence = lines_of(file_bytes(LICENSE_FILE));
    ASSERT_FALSE(licence.empty());
    const auto copyright = std::find_if(licence.begin(), licence.end(), [](const std::string& l) {
        return l.starts_with("Copyright");
    });
    ASSERT_NE(copyright, licence.end());
    const ProgramRun version = run_program({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    const std::vector<std::string> lines = lines_of(version.out);
    ASSERT_GE(lines.size(), 3u) << version.out;
    EXPECT_EQ(lines[0], std::string("fieldstrength-batch ") + kProgramVersion);
    EXPECT_EQ(lines[1], *copyright);
    EXPECT_TRUE(lines[2].starts_with(licence.front() + ":")) << version.out;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-V"}, {"merge", "-V"}}) {
        // The short option, alone or after merge, has to print the very bytes of --version, so
        // merge has no version text of its own.
        const ProgramRun again = run_program(arguments, dir.path());
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, version.out);
    }
}

TEST(BatchConventions, ARepeatedOptionIsNamedWithTheValuesItWasGiven) {
    Place place("repeated");
    write_case(place.dir / "a.txt", {});
    const std::string a = (place.dir / "a.txt").string();
    const std::string one = (place.dir / "one.csv").string(),
                      two = (place.dir / "two.csv").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // the whole first line
    };
    // Short, long and "=" spellings count as one option, which the message calls by its long name:
    // "-j 4 --jobs 8" is --jobs given 2 times. Values appear in the order given, two joined by
    // "and", three with a comma first. The merge row has the subcommand in its prefix.
    const std::vector<Case> table = {
        {{a, "-j", "4", "--jobs", "8"},
         "fieldstrength-batch: --jobs is given 2 times, as \"4\" and \"8\": it takes one value"},
        {{a, "--timeout=5", "--timeout", "6", "--timeout", "7"},
         "fieldstrength-batch: --timeout is given 3 times, as \"5\", \"6\" and \"7\": it takes one "
         "value"},
        {{a, "-o", one, "--output", two},
         "fieldstrength-batch: --output is given 2 times, as \"" + one + "\" and \"" + two +
             "\": it takes one value"},
        {{"merge", a, "-o", one, "-o", two},
         "fieldstrength-batch merge: --output is given 2 times, as \"" + one + "\" and \"" + two +
             "\": it takes one value"},
    };
    for (const Case& c : table) {
        const ProgramRun run = run_program(c.arguments, place.dir.path());
        EXPECT_EQ(run.status, kCannotRun) << run.err;
        // The first line is compared whole; what may follow it is checked just for the absence of
        // the text below.
        EXPECT_EQ(lines_of(run.err).front(), c.message);
        EXPECT_EQ(run.err.find("At Most"), std::string::npos) << run.err;
        // Both files are shared by all rows, so one left behind by any run would show here and in
        // the rows after it.
        EXPECT_FALSE(fs::exists(one) || fs::exists(two));
    }
}

TEST(BatchConventions, ADashIsOneCaseReadFromTheStandardInput) {
    Place place("dash");
    CalculationCase c;
    c.CMODE = 3;
    c.set(Field::TX_P, "0020.0");
    write_case(place.dir / "a.txt", c);
    const std::string library = STAND_IN_LIBRARY;
    // This run by file name supplies the expected row for the piped one. Both read the same bytes
    // with the same library.
    const ProgramRun named = run_program(
        place.with({(place.dir / "a.txt").string(), "--library", library}), place.dir.path());
    const ProgramRun piped_in = run_program(place.with({"-", "--library", library}),
                                            place.dir.path(), piped(place.dir / "a.txt"));
    ASSERT_EQ(piped_in.status, 0) << piped_in.err;
    auto rows = csv_records(piped_in.out), expected = csv_records(named.out);
    // Fatal, since row 0 of each table is used below. The named run has no status check of its
    // own, but a missing row stops the test here.
    ASSERT_EQ(rows.size(), 1u) << piped_in.out;
    ASSERT_EQ(expected.size(), 1u) << named.out;
    EXPECT_EQ(rows[0]["case"], "-");
    EXPECT_EQ(rows[0]["relative"], "-");
    EXPECT_EQ(rows[0]["status"], "ok");
    // The same case, whichever way it came.
    for (auto* r : {&rows[0], &expected[0]}) r->erase("case"), r->erase("relative");
    // Without the two columns that hold the input's name, the remaining ones have to agree,
    // results included.
    EXPECT_EQ(rows[0], expected[0]);

    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    // In both rows two readers would claim the one standard input, which can be read through just
    // once.
    const std::vector<Refused> table = {
        {{"-", "-", "--library", library},
         "fieldstrength-batch: - is given 2 times: the standard input holds one case\n"},
        {{"-", "--files-from", "-", "--library", library},
         "fieldstrength-batch: --files-from - and the input - would both read the standard "
         "input: it holds either the list or one case\n"},
    };
    for (const Refused& r : table) {
        // A good case is still piped in, so the refusal comes from the arguments and not from an
        // empty or broken input.
        const ProgramRun run =
            run_program(place.with(r.arguments), place.dir.path(), piped(place.dir / "a.txt"));
        EXPECT_EQ(run.status, kCannotRun);
        // Compared whole, line end included, so a second message or a warning would fail it.
        EXPECT_EQ(run.err, r.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST(BatchConventions, FilesFromReadsTheNamesOfInputsFromAFileOrTheStandardInput) {
    Place place("files_from");
    fs::create_directories(place.dir / "cases");
    for (const char* name : {"a.txt", "b.txt"}) write_case(place.dir / name, {});
    write_case(place.dir / "cases" / "c.txt", {});
    // Lines as an editor on either system leaves them; empty ones name
    // nothing.
    write_file(place.dir / "list", "b.txt\r\n\ncases\n");
    const std::string library = STAND_IN_LIBRARY;
    // Run from the scratch directory, the relative names resolve there and come out in the case
    // column as they were given.
    const std::string cd = test::cd(place.dir.path());
    const ProgramRun from_file = run_program(
        place.with({"a.txt", "--files-from", "list", "--library", library}), place.dir.path(), cd);
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    std::vector<std::string> names;
    for (auto& row : csv_records(from_file.out)) names.push_back(row["case"]);
    // Inputs on the command line come first, then the list in its own order: "b.txt" without its
    // carriage return, nothing for the empty line, and the directory "cases" as the file inside
    // it.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "cases/c.txt"}));
    // The change of directory goes before the pipe, because the piped text has to end right in
    // front of the program.
    const ProgramRun from_input =
        run_program(place.with({"a.txt", "--files-from", "-", "--library", library}),
                    place.dir.path(), cd + piped(place.dir / "list"));
    EXPECT_EQ(from_input.status, 0) << from_input.err;
    EXPECT_EQ(from_input.out, from_file.out);

    const ProgramRun no_list =
        run_program(place.with({"a.txt", "--files-from", "nowhere", "--library", library}),
                    place.dir.path(), cd);
    EXPECT_EQ(no_list.status, kCannotRun);
    EXPECT_EQ(no_list.err,
              "fieldstrength-batch: the list of inputs nowhere cannot be read: there is no such "
              "file\n");
    // a.txt is a good input, yet no row is printed: the unreadable list stops the run first.
    EXPECT_EQ(no_list.out, "");
}

TEST(BatchConventions, ANamedInputThatDoesNotExistEndsTheRunBeforeAnyCase) {
    Place place("missing_input");
    write_case(place.dir / "a.txt", {});
    // A case that would say why it failed, were it read.
    write_file(place.dir / "broken.txt", "no saved input");
    write_file(place.dir / "list", "broken.txt\ngone.txt\n");
    // Earlier contents make it visible if the output file is opened or emptied before the inputs
    // are checked.
    write_file(place.dir / "out.csv", "the earlier results\n");
    const std::string library = STAND_IN_LIBRARY;
    const std::string cd = test::cd(place.dir.path());
    // The missing name stands last, first, and inside a list, where other inputs come before it in
    // two of the three rows.
    const std::vector<std::vector<std::string>> table = {
        {"a.txt", "broken.txt", "gone.txt"},
        {"gone.txt", "a.txt"},
        {"a.txt", "--files-from", "list"},
    };
    for (const std::vector<std::string>& inputs : table) {
        std::vector<std::string> arguments = inputs;
        arguments.insert(arguments.end(), {"--library", library, "-o", "out.csv"});
        const ProgramRun run = run_program(place.with(arguments), place.dir.path(), cd);
        EXPECT_EQ(run.status, kCannotRun) << inputs.back();
        // The whole error text is this one line, so broken.txt was not reported although it
        // precedes gone.txt. A name from a list is reported just like one from the command line.
        EXPECT_EQ(run.err, "fieldstrength-batch: gone.txt: there is no such file\n");
        EXPECT_EQ(file_bytes(place.dir / "out.csv"), "the earlier results\n");
    }
}

TEST(BatchConventions, ALibraryThatCannotBeLoadedIsToldOnceBeforeAnyCase) {
    Place place("no_library");
    write_case(place.dir / "a.txt", {});
    write_case(place.dir / "b.txt", {});
    write_file(place.dir / "not_a_library", "text");
    write_file(place.dir / "out.csv", "the earlier results\n");
    // The program is a field because one row starts a copy of it, which is why the command line is
    // put together by hand in this test.
    struct Case {
        fs::path program;
        std::vector<std::string> library;
        std::string message;  // the beginning of the one message
    };
    // The message gives the file name of the library without its directory, although the option
    // passes the full path.
    std::vector<Case> table = {
        {BATCH_PROGRAM,
         {"--library", (place.dir / "not_a_library").string()},
         "The calculation library not_a_library could not be loaded: "},
    };
#if !defined(_WIN32)
    // A copy of the program alone, with no library beside it to load.
    fs::create_directories(place.dir / "alone");
    fs::copy_file(BATCH_PROGRAM, place.dir / "alone" / "fieldstrength-batch");
    table.push_back({place.dir / "alone" / "fieldstrength-batch",
                     {},
                     "The calculation library libZIVIZ_O6.so could not be loaded: "});
#endif
    for (const Case& c : table) {
        std::string command = quoted(c.program.string());
        std::vector<std::string> arguments =
            place.with({(place.dir / "a.txt").string(), (place.dir / "b.txt").string(), "-o",
                        (place.dir / "out.csv").string()});
        arguments.insert(arguments.end(), c.library.begin(), c.library.end());
        for (const std::string& a : arguments) command += " " + quoted(a);
        // The error output goes to a file that is read back after the run; the results have their
        // own file through -o.
        command += " 2>" + quoted((place.dir / "stderr").string());
#if defined(_WIN32)
        // cmd strips the first and the last quote from a command that starts with one and holds
        // several. The extra outer pair is what it takes, leaving the quotes around each argument.
        command = "\"" + command + "\"";
#endif
        const int raw = std::system(command.c_str());
#if !defined(_WIN32)
        // On Linux std::system returns a wait status, not the exit status: an exit with 2 comes
        // back as 512. It has to be unpacked, and only after a normal exit. On Windows the value
        // is used as it is.
        ASSERT_TRUE(WIFEXITED(raw));
        const int status = WEXITSTATUS(raw);
#else
        const int status = raw;
#endif
        std::string err = file_bytes(place.dir / "stderr");
        err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
        EXPECT_EQ(status, kCannotRun) << err;
        // Only the beginning is fixed, because the reason after the colon is worded by the
        // system's loader.
        EXPECT_TRUE(err.starts_with("fieldstrength-batch: " + c.message)) << err;
        // Two cases were given, so a message for each would make two line ends. One shows that the
        // library is tried before the cases.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(file_bytes(place.dir / "out.csv"), "the earlier results\n");
    }
}

TEST(BatchConventions, CaseNamesHaveOneSeparatorOnEverySystem) {
    Place place("separator");
    fs::create_directories(place.dir / "suite" / "cases");
    for (const char* name : {"a.txt", "b.txt"})
        write_case(place.dir / "suite" / "cases" / name, {});
    const std::string library = STAND_IN_LIBRARY;
    const std::string cd = test::cd(place.dir.path());
    const ProgramRun baseline = run_program(
        place.with({"suite/cases", "--library", library, "-o", "base.csv"}), place.dir.path(), cd);
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    // These bytes are the reference for the rest of the test: the other spellings and the resumed
    // run are compared with them.
    const std::string base = file_bytes(place.dir / "base.csv");
    std::vector<std::string> names;
    for (auto& row : csv_records(base)) names.push_back(row["case"]);
    EXPECT_EQ(names, (std::vector<std::string>{"suite/cases/a.txt", "suite/cases/b.txt"}));

    // Where "\" separates names too, each spelling gives the same bytes.
    std::vector<std::string> spellings = {"suite/cases/", "./suite/../suite/cases"};
    // On Linux a backslash is an ordinary character in a file name, so these spellings would name
    // something that does not exist.
    if constexpr (fs::path::preferred_separator == '\\') {
        // (A "\\" at the end would escape the closing quote of the command
        // line that the test writes.)
        spellings.insert(spellings.end(), {"suite\\cases", ".\\suite\\..\\suite/cases"});
    }
    for (const std::string& spelling : spellings) {
        const ProgramRun run =
            run_program(place.with({spelling, "--library", library}), place.dir.path(), cd);
        EXPECT_EQ(run.status, 0) << spelling << "\n" << run.err;
        auto rows = csv_records(run.out);
        // Fatal, because row 0 is read next.
        ASSERT_EQ(rows.size(), 2u) << spelling;
        EXPECT_FALSE(rows[0]["case"].find('\\') != std::string::npos) << rows[0]["case"];
        // A path with ".." is held to two rows and no backslash in the first name. The others have
        // to match the baseline byte for byte, even though they print to the standard output and
        // the baseline was written with -o.
        if (spelling.find("..") == std::string::npos) {
            EXPECT_EQ(run.out, base) << spelling;
        }
    }

    // A partial run meets its cases again by those names, and so does the
    // baseline.
    const std::string first_row = base.substr(0, base.find('\n', base.find('\n') + 1) + 1);
    // The partial file holds the header and the first record. The inner find ends the header, the
    // outer one the record, and the last +1 keeps its line feed: in "h\nr1\nr2\n" they find 1 and
    // 4, so 5 characters are kept.
    write_file(place.dir / "base.csv.partial", first_row);
    // On Windows the resumed run spells the directory differently from the baseline, so its cases
    // match the recorded names only if both are brought to one form.
    const std::string spelled =
        fs::path::preferred_separator == '\\' ? "suite\\cases" : "suite/cases";
    const ProgramRun resumed =
        run_program(place.with({spelled, "--library", library, "--resume", "base.csv.partial", "-o",
                                "new.csv", "--compare", "base.csv"}),
                    place.dir.path(), cd);
    EXPECT_EQ(resumed.status, 0) << resumed.err << resumed.out;
    // Equal bytes mean that a.txt, taken from the partial file, appears once and in its place, and
    // that b.txt was added after it.
    EXPECT_EQ(file_bytes(place.dir / "new.csv"), base);
}

}  // namespace
}  // namespace fsf::batch
