// What passes between the batch and its workers.
#include "worker_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "scratch_names.h"
#include "worker.h"

namespace fsf::batch {
namespace {

namespace fs = std::filesystem;

// Sends a case through case_arguments and back through case_from_arguments, with values picked to
// break a careless text form: the lowest int, a double without a short decimal form, and control
// and non-ASCII bytes in the text fields.
TEST(BatchProtocol, ACaseCrossesTheCommandLineUnchanged) {
    CalculationCase c;
    c.CMODE = -8;
    c.D_YN = 1;
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest int has no
    // literal of its own.
    c.B_DIST = -2147483647 - 1;
    c.PAR4 = 0.1 + 0.2;  // not a short decimal: must come back to the last bit
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    // The three path fields are 63 bytes wide, so together they carry the byte values 0 to 188:
    // NUL, line feed, quotes, the backslash and bytes above 127. A form that stopped at a NUL
    // would lose TOPO_PATH from its first byte on.
    c.set(Field::TOPO_PATH, every_byte.substr(0, 63));
    c.set(Field::BORDER_PATH, every_byte.substr(63, 63));
    c.set(Field::MORPHO_PATH, every_byte.substr(126, 63));
    c.set(Field::DOA_RX, "\"a,b\" \xB5");
    c.set(Field::C_TO, "de");  // the case keeps lower case: the run upper-cases
    CaseArguments arguments = case_arguments(c);
    // Hex digits alone mean that no byte of a field can meet command-line quoting, whatever the
    // field holds.
    EXPECT_EQ(arguments.fields.find_first_not_of("0123456789abcdef"), std::string::npos);

    auto back = case_from_arguments(arguments);
    // The result is either a case or a text with the reason for refusal. The ASSERT ends the test
    // before std::get would throw on the wrong one.
    ASSERT_TRUE(std::holds_alternative<CalculationCase>(back));
    const CalculationCase& d = std::get<CalculationCase>(back);
    EXPECT_EQ(d.CMODE, c.CMODE);
    EXPECT_EQ(d.D_YN, c.D_YN);
    EXPECT_EQ(d.B_DIST, c.B_DIST);
    EXPECT_EQ(d.PAR4, c.PAR4);
    // Goes through the fields left at their defaults too, so a field that took over a neighbour's
    // bytes shows up under its name.
    for (const FieldDefinition& f : field_definitions()) {
        EXPECT_EQ(d.get(f.field), c.get(f.field)) << f.name;
    }
    EXPECT_EQ(d.compose_intstr(), c.compose_intstr());
}

// A case is taken whole or not at all: exactly four scalars, and exactly as many hex digits as the
// fields of a case fill.
TEST(BatchProtocol, ArgumentsThatAreNoCaseAreRefused) {
    const std::string fields = case_arguments(CalculationCase()).fields;
    // Each row spoils one thing in a sound pair. The scalars are three, five, not a number, or end
    // in an empty fourth; the fields lack their first two digits, end in a "g", or have two digits
    // too many.
    const std::vector<CaseArguments> table = {
        {"0,0,0", fields},
        {"0,0,0,0.1,5", fields},
        {"x,0,0,0.1", fields},
        {"0,0,0,", fields},
        {"0,0,0,0.1", fields.substr(2)},
        {"0,0,0,0.1", fields.substr(0, fields.size() - 1) + "g"},
        {"0,0,0,0.1", fields + "00"},
    };
    for (const CaseArguments& a : table) {
        EXPECT_TRUE(std::holds_alternative<std::string>(case_from_arguments(a))) << a.scalars;
    }
}

// Results that a line-based text could easily damage: INTSTR has a NUL, a line feed and the byte
// 0xFF in it, and the cells include a tiny negative float, the float next above 1, a third, 1e300
// and a negative zero. Cells not set here keep their defaults.
CalculationResults sample_results() {
    CalculationResults r;
    r.INTSTR = std::string(459, ' ');
    r.INTSTR[0] = '\0';
    r.INTSTR[1] = '\n';
    r.INTSTR[458] = '\xFF';
    LibraryCells& c = r.cells;
    c.CMODE = -3;
    c.B_DIST = 17;
    c.PAR4 = 0.1;
    c.ERR_VALUE = 1021;
    c.FS = 52.456f;
    c.PERMFS = -1e-30f;
    c.PROTM = std::nextafter(1.0f, 2.0f);
    c.D_TXRX = 1.0 / 3.0;
    c.BORDIS = 1e300;
    c.BORDIR = -0.0;
    c.H_TX_TDB = -5;
    c.HEFF = 3.5f;
    return r;
}

// Whose answer it is, in the tests of the text alone.
constexpr AnswerOrigin kOrigin{0x0123456789abcdefu, 4242};

TEST(BatchProtocol, ResultsComeBackToTheLastBit) {
    CalculationResults r = sample_results();
    auto answer = answer_from_text(results_text(r, kOrigin));
    // Two steps are checked before anything is read: that the text was an answer, and that the
    // answer holds results and not a failure.
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->results);
    EXPECT_EQ(answer->origin.token, kOrigin.token);
    EXPECT_EQ(answer->origin.process, kOrigin.process);
    const LibraryCells& a = answer->results->cells;
    const LibraryCells& b = r.cells;
    EXPECT_EQ(answer->results->INTSTR, r.INTSTR);
    EXPECT_EQ(a.CMODE, b.CMODE);
    EXPECT_EQ(a.B_DIST, b.B_DIST);
    EXPECT_EQ(a.PAR4, b.PAR4);
    EXPECT_EQ(a.ERR_VALUE, b.ERR_VALUE);
    EXPECT_EQ(a.H_TX_TDB, b.H_TX_TDB);
    // Bytes are compared because == would accept a change of sign on zero. The first pair sets the
    // element type for the rest, so the floats and the doubles need a loop each.
    for (auto [x, y] : {std::pair{a.FS, b.FS},
                        {a.PERMFS, b.PERMFS},
                        {a.PROTM, b.PROTM},
                        {a.HEFF, b.HEFF},
                        {a.DH, b.DH},
                        {a.CDH, b.CDH},
                        {a.PRT, b.PRT},
                        {a.FS_LINE, b.FS_LINE}}) {
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
    }
    for (auto [x, y] :
         {std::pair{a.D_TXRX, b.D_TXRX}, {a.BORDIS, b.BORDIS}, {a.BORDIR, b.BORDIR}}) {
        // BORDIR is -0.0 here: had the text dropped the sign, == would still hold, but the sign
        // bit differs.
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
    }
}

// A line feed inside the reason would end its line early, so it comes back as a blank.
TEST(BatchProtocol, AFailureIsOneLine) {
    auto answer =
        answer_from_text(failure_text("The calculation library x could not\nbe loaded", kOrigin));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->results);
    EXPECT_EQ(answer->failure, "The calculation library x could not be loaded");
}

TEST(BatchProtocol, AnAnswerCutShortIsNoAnswer) {
    // A worker that dies while writing leaves a prefix of its answer.
    const std::string whole = results_text(sample_results(), kOrigin);
    // Starts at the empty prefix and ends one character short of the whole, so even an answer that
    // lacks just its last character is refused.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        EXPECT_FALSE(answer_from_text(whole.substr(0, n))) << n;
    }
    // Text ahead of the answer is not skipped: output that a library prints on the same channel
    // spoils the answer.
    EXPECT_FALSE(answer_from_text("test library: chatter\n" + whole));
    // An added name that the reader does not know makes it refuse the answer instead of passing
    // over the line.
    std::string unknown = whole;
    unknown.insert(unknown.find("FS "), "XYZ 1\n");
    EXPECT_FALSE(answer_from_text(unknown));
}

TEST(BatchProtocol, TheAnswersOfAWorkerOfSeveralCasesStopAtTheFirstCutOne) {
    const std::string results = results_text(sample_results(), kOrigin);
    const std::string failure = failure_text("no library", kOrigin);
    const std::string both = results + failure;
    for (std::size_t n = 0; n <= results.size(); ++n) {
        // The second answer is complete only at its very end.
        const std::vector<WorkerAnswer> answers = answers_from_text(both + results.substr(0, n));
        // Two whole answers stand ahead of a tail of n characters. The tail counts as a third at
        // its full length alone; with n at 0 or one short of the end there are still two.
        ASSERT_EQ(answers.size(), n == results.size() ? 3u : 2u) << n;
        EXPECT_TRUE(answers[0].results);
        EXPECT_EQ(answers[1].failure, "no library");
    }
    EXPECT_TRUE(answers_from_text("").empty());
    // Reading does not pick up again after text it cannot take: the sound answer behind the
    // chatter is lost too, even with an "end" line between them.
    EXPECT_TRUE(answers_from_text("chatter\nend\n" + results).empty());
}

TEST(BatchProtocol, EachCaseTakesOnlyItsOwnAnswerFromTheWorkerItself) {
    // Three cases asked of worker 100; process 200 is a copy of it that a
    // library made. Each row: the answers as they came, and what counts for
    // each case ("ok" for its own results, else the reason it fails).
    const std::vector<std::uint64_t> tokens = {11, 22, 33};
    // The token goes into FS as well as into the origin, so results handed to the wrong case can
    // be told by their value. Tokens this small are exact as floats.
    auto answer = [](std::uint64_t token, std::uint64_t process) {
        CalculationResults r = sample_results();
        r.cells.FS = static_cast<float>(token);  // whose results they are
        return results_text(r, {token, process});
    };
    const std::string ok = "ok";
    struct Row {
        std::string what;
        std::string output;
        std::vector<std::string> counts;
    };
    // A foreign or repeated answer fails its own case and leaves the others alone. In "the copy
    // first", token 11 comes from process 200 and then from 100: case 11 fails although its true
    // answer is there, and 22 still counts. In "twice, much later", the fourth answer takes back
    // the first.
    const std::vector<Row> table = {
        {"in order", answer(11, 100) + answer(22, 100) + answer(33, 100), {ok, ok, ok}},
        {"cut short", answer(11, 100) + answer(22, 100).substr(0, 40), {ok}},
        {"the copy first",
         answer(11, 200) + answer(11, 100) + answer(22, 100),
         {std::string(kAnswerOfAnotherProcess), ok}},
        {"the copy after",
         answer(11, 100) + answer(11, 200) + answer(22, 100),
         {std::string(kAnswerOfAnotherProcess), ok}},
        {"the copy ahead",
         answer(11, 100) + answer(22, 200) + answer(22, 100) + answer(33, 100),
         {ok, std::string(kAnswerOfAnotherProcess), ok}},
        {"twice",
         answer(11, 100) + answer(11, 100) + answer(22, 100),
         {std::string(kAnsweredTwice), ok}},
        {"twice, much later",
         answer(11, 100) + answer(22, 100) + answer(33, 100) + answer(11, 100),
         {std::string(kAnsweredTwice), ok, ok}},
        {"no case's token",
         answer(99, 100) + answer(22, 100),
         {std::string(kAnswerOfAnotherCase), ok}},
        {"the next case's token", answer(22, 100), {std::string(kAnswerOfAnotherCase)}},
        {"more than was asked",
         answer(11, 100) + answer(22, 100) + answer(33, 100) + answer(44, 100),
         {ok, ok, ok}},
    };
    for (const Row& r : table) {
        // The list may be shorter than the tokens: "cut short" gives one entry for three cases,
        // and a case past the end has no answer.
        const std::vector<WorkerAnswer> answers = case_answers(r.output, tokens, 100);
        std::vector<std::string> counts;
        for (std::size_t k = 0; k < answers.size(); ++k) {
            const WorkerAnswer& a = answers[k];
            counts.push_back(a.results ? ok : a.failure);
            // Results stand only for the case whose call returned them.
            if (a.results) {
                EXPECT_EQ(a.results->cells.FS, static_cast<float>(tokens[k])) << r.what;
            }
        }
        // Compares the length as well, so an entry too many, as for token 44, would fail here.
        EXPECT_EQ(counts, r.counts) << r.what;
    }
}

TEST(BatchProtocol, TheWorkerCommandLine) {
    // With no library, no further cases and the isolation left alone, none of their options
    // appear. The token is written as 16 hex digits and paths are hex-encoded.
    WorkerRequest request{{"1,0,0,0.1", "abcd", 0xfedcba9876543210u}, "/tmp/scratch", std::nullopt};
    EXPECT_EQ(worker_arguments(request),
              (std::vector<std::string>{"--worker", "--scalars", "1,0,0,0.1", "--fields", "abcd",
                                        "--token", "fedcba9876543210", "--scratch",
                                        hex_encoded("/tmp/scratch")}));
    request.library = "/lib/x.so";
    auto with_library = worker_arguments(request);
    EXPECT_EQ(std::vector<std::string>(with_library.end() - 2, with_library.end()),
              (std::vector<std::string>{"--library", hex_encoded("/lib/x.so")}));
    // Further cases follow, each a --scalars, a --fields and a --token.
    request.more_cases = {{"2,0,0,0.1", "ef", 1}, {"3,0,0,0.1", "01", 2}};
    // Two further cases of three options with a value each make the last twelve arguments. Small
    // tokens are filled up with zeros, so 1 ends in fifteen zeros and a 1.
    auto several = worker_arguments(request);
    EXPECT_EQ(std::vector<std::string>(several.end() - 12, several.end()),
              (std::vector<std::string>{"--scalars", "2,0,0,0.1", "--fields", "ef", "--token",
                                        "0000000000000001", "--scalars", "3,0,0,0.1", "--fields",
                                        "01", "--token", "0000000000000002"}));
    // A path argument needs at least one pair of hex digits and no digit left over: "2f7" has a
    // whole pair and still fails.
    for (const char* no_path : {"", "2", "zz", "2f7"}) {
        EXPECT_EQ(path_from_argument(no_path), std::nullopt) << no_path;
    }
}

// Cases that a worker's command line would not hold go to a file that the
// worker reads in their place; the other arguments stay.
TEST(BatchProtocol, CasesBeyondTheCommandLineGoToAFile) {
    const fs::path dir =
        fs::temp_directory_path() / fsf::test::of_this_process("fsf_cases_file_test");
    // An old cases.txt under this name would break the check below that nothing was written.
    fs::remove_all(dir);
    fs::create_directories(dir);
    WorkerRequest request{{"1,0,0,0.1", "abcd", 1}, dir, std::nullopt};
    request.more_cases = {{"2,0,0,0.1", "ef", 2}};
    request.isolation = Isolation::reload;
    const std::vector<std::string> all = worker_arguments(request);
    const fs::path file = dir / "cases.txt";

    // The limit is inclusive: arguments exactly as long as it allows stay on the command line, and
    // no file is made.
    auto roomy = worker_command_line(request, arguments_length(all), file);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(roomy));
    EXPECT_EQ(std::get<std::vector<std::string>>(roomy), all);
    EXPECT_FALSE(fs::exists(file));

    // One less is already too little. The first case moves to the file along with the further
    // ones, so the command line keeps no case options at all.
    auto tight = worker_command_line(request, arguments_length(all) - 1, file);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(tight));
    EXPECT_EQ(std::get<std::vector<std::string>>(tight),
              (std::vector<std::string>{"--worker", "--scratch", path_argument(dir), "--isolation",
                                        "reload", kCasesFileOption, path_argument(file)}));
    auto in_file = arguments_in_file(file);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(in_file));
    EXPECT_EQ(std::get<std::vector<std::string>>(in_file),
              (std::vector<std::string>{"--scalars", "1,0,0,0.1", "--fields", "abcd", "--token",
                                        "0000000000000001", "--scalars", "2,0,0,0.1", "--fields",
                                        "ef", "--token", "0000000000000002"}));

    // A limit of 10 forces the file, whose directory does not exist: the failure comes back as
    // text in place of the arguments.
    auto unwritable = worker_command_line(request, 10, dir / "missing" / "cases.txt");
    ASSERT_TRUE(std::holds_alternative<std::string>(unwritable));
    EXPECT_NE(std::get<std::string>(unwritable).find("the worker's cases could not be written"),
              std::string::npos);
    EXPECT_TRUE(std::holds_alternative<std::string>(arguments_in_file(dir / "missing.txt")));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace fsf::batch
