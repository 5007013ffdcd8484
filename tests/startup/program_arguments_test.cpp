// The windowed programs' command line: what each argument list makes the
// program do, before any window.
#include "program_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_version.h"
#include "startup_test_support.h"

namespace fsf {
namespace {

namespace fs = std::filesystem;
using Act = ProgramArguments::Act;

TEST(ProgramArguments, EachCommandLineRunsPrintsOrIsRefused) {
    test::ProgramDirectory dir;
    // The bytes are no loadable library, yet naming this file gives Run: reading the arguments
    // asks for a file at the path and does not try to load it.
    dir.write("lib.so", "not really");
    const std::string library = (dir / "lib.so").string();
    struct Row {
        std::vector<std::string> arguments;
        Act act;
        // Compared as a prefix, so an empty string accepts any text: the Run rows leave the text
        // unchecked, and the --help row fixes its first line alone.
        std::string text_start;  // of the printed or refused text
        bool library_named;
    };
    const std::vector<Row> rows{
        {{}, Act::Run, "", false},
        // The toolkit's own options are left to it.
        {{"-platform", "offscreen"}, Act::Run, "", false},
        {{"--library", library}, Act::Run, "", true},
        {{"--library=" + library, "-style", "fusion"}, Act::Run, "", true},
        {{"--help"}, Act::Print, "Usage: fieldstrength [--library FILE]\n", false},
        {{"--library", library, "--version"},
         Act::Print,
         std::string("fieldstrength ") + kProgramVersion + "\n",
         false},
        {{"--library"}, Act::Refuse, "fieldstrength: --library needs a FILE\n", false},
        {{"--library="}, Act::Refuse, "fieldstrength: --library needs a FILE\n", false},
        {{"--library", library, "--library", library},
         Act::Refuse,
         "fieldstrength: --library is given twice: name one library\n",
         false},
        {{"--library", (dir / "none.so").string()},
         Act::Refuse,
         "fieldstrength: the library " + (dir / "none.so").string() + " is not a file\n",
         false},
        {{"--library", dir.path().string()},
         Act::Refuse,
         "fieldstrength: the library " + dir.path().string() + " is not a file\n",
         false},
        {{"--libary", library}, Act::Refuse, "fieldstrength: there is no option --libary\n", false},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramArguments read = read_program_arguments(row.arguments);
        EXPECT_EQ(read.act, row.act);
        EXPECT_TRUE(read.text.starts_with(row.text_start)) << read.text;
        // The rows give the reason for a refusal; the closing pointer to the help is the same for
        // each of them and is checked here.
        if (row.act == Act::Refuse) {
            EXPECT_TRUE(read.text.ends_with("Run fieldstrength --help for the options.\n"));
        }
        // This holds for printing too: --library with a good file followed by --version must come
        // back without a library.
        EXPECT_EQ(read.library.has_value(), row.library_named);
        if (row.library_named) {
            EXPECT_EQ(*read.library, fs::path(library));
        }
    }
}

// A relative name is taken from the directory the program was started in.
TEST(ProgramArguments, ARelativeLibraryIsMadeAbsoluteWhereTheProgramStarts) {
    test::ProgramDirectory dir;
    dir.write("mine.so", "x");
    // The working directory belongs to the whole process. It is put back before ASSERT_TRUE, which
    // leaves the test on failure; later tests would otherwise start in a directory that dir has
    // removed.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const ProgramArguments read = read_program_arguments({"--library", "mine.so"});
    fs::current_path(before);
    ASSERT_TRUE(read.library);
    // Paths compare element by element, not by the file they reach, so the spelling must match
    // too.
    EXPECT_EQ(*read.library, dir / "mine.so");
}

}  // namespace
}  // namespace fsf
