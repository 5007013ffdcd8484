/*
 * Puts PATH.DAT and DRIVE.DAT in many shapes beside a program, runs the data directory step on
 * them and compares the three path fields and the messages it leaves. Most cases are table rows
 * that go to disk in a fresh directory through one helper. One test hands the step two functions
 * in place of the disk, so that a file can pass its test and still fail its reading. The last test
 * checks the existence test itself against files, folders, links and pipes.
 */
#include "data_directories.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "file_exists.h"
#include "startup.h"
#include "startup_test_support.h"

namespace fsf {
namespace {

using test::path63;

// A configuration file of a row: absent, a directory of that name, or a file
// with exactly these bytes.
struct ConfigFile {
    // Absent is the default, so an empty initializer means that nothing is put on disk.
    enum { Absent, Directory, Bytes } kind = Absent;
    std::string bytes;
};
const ConfigFile kAbsent{};
const ConfigFile kDirectory{ConfigFile::Directory, ""};
// An empty string still makes a file. The step tells the two apart: an empty DRIVE.DAT gives the
// paths on C without a message, an absent one gives the same paths with the message
// kNoDirectoryFile.
ConfigFile file(std::string bytes) { return {ConfigFile::Bytes, std::move(bytes)}; }

// The expected paths stand here as plain text and go through path63 before they are compared with
// the fields. The messages are compared as a whole list, so their order counts and an extra one
// fails the row.
struct DirectoryRow {
    std::string what;
    ConfigFile path_dat;
    ConfigFile drive_dat;
    std::string topo, border, morpho;
    std::vector<std::string> messages;
};

// Has to run before the step, which looks for the files when it is called. An Absent file matches
// neither condition, so the directory is left without that name.
void place(const test::ProgramDirectory& dir, const char* name, const ConfigFile& f) {
    if (f.kind == ConfigFile::Directory) std::filesystem::create_directory(dir / name);
    if (f.kind == ConfigFile::Bytes) dir.write(name, f.bytes);
}

// The rows fix the order of the sources: PATH.DAT if it is a file, else DRIVE.DAT, else drive C
// with a message. Values of PATH.DAT lose their blanks and are upper-cased, while the drive of
// DRIVE.DAT keeps its case: "d" gives "d:\TOPO".
TEST(DataDirectoryStep, FillsThePathFieldsFromTheFilesBesideTheProgram) {
    // With all three keys missing the messages come as BORDER, TOPO, MORPHO, which is not the
    // order of the columns topo, border, morpho in a row.
    const std::string B(kBorderEntryMissing), T(kTopoEntryMissing), M(kMorphoEntryMissing),
        none(kNoDirectoryFile);
    // Drive E here, against D in the DRIVE.DAT of the same row, shows which of the two files was
    // used.
    const std::string full = "TOPO=E:\\T\r\nBORDER=E:\\B\r\nMORPHO=E:\\M\r\n";
    // With "D:\" before it the value has 73 characters; the cut to 63 keeps the "D:\" and 60 of
    // the 70 letters.
    const std::string long_value(70, 'L');
    // PATH.DAT counts by items, not by keys. An empty line is an item, so "TOPO=D:\T" and two
    // empty lines make three, and only the keys not found are reported. With fewer than three
    // items, or an end inside a quote, even a good TOPO is dropped: all paths go to C, no message
    // is shown and DRIVE.DAT is not used. In the DRIVE.DAT row of 62 letters, the letters and the
    // colon fill the 63 characters, so nothing of "\TOPO" is left.
    const std::vector<DirectoryRow> rows{
        {"no files", kAbsent, kAbsent, "C:\\TOPO", "C:\\BORDER", "C:\\MORPHO", {none}},
        {"DRIVE.DAT D", kAbsent, file("D\r\n"), "D:\\TOPO", "D:\\BORDER", "D:\\MORPHO", {}},
        {"DRIVE.DAT D: used unchanged",
         kAbsent,
         file("D:\r\n"),
         "D::\\TOPO",
         "D::\\BORDER",
         "D::\\MORPHO",
         {}},
        {"DRIVE.DAT not upper-cased",
         kAbsent,
         file("d"),
         "d:\\TOPO",
         "d:\\BORDER",
         "d:\\MORPHO",
         {}},
        {"DRIVE.DAT only its first item",
         kAbsent,
         file("E,F\r\nG\r\n"),
         "E:\\TOPO",
         "E:\\BORDER",
         "E:\\MORPHO",
         {}},
        {"DRIVE.DAT longer item, cut to 63",
         kAbsent,
         file(std::string(62, 'Z')),
         std::string(62, 'Z') + ":",
         std::string(62, 'Z') + ":",
         std::string(62, 'Z') + ":",
         {}},
        {"DRIVE.DAT blanks after the letter",
         kAbsent,
         file("  D  \r\n"),
         "D:\\TOPO",
         "D:\\BORDER",
         "D:\\MORPHO",
         {}},
        {"empty DRIVE.DAT", kAbsent, file(""), "C:\\TOPO", "C:\\BORDER", "C:\\MORPHO", {}},
        {"DRIVE.DAT with an empty first line",
         kAbsent,
         file("\r\nD\r\n"),
         "C:\\TOPO",
         "C:\\BORDER",
         "C:\\MORPHO",
         {}},
        {"both files: only PATH.DAT", file(full), file("D\r\n"), "E:\\T", "E:\\B", "E:\\M", {}},
        {"entries in any order, LF line ends",
         file("MORPHO=E:\\M\nTOPO=E:\\T\nBORDER=E:\\B"),
         kAbsent,
         "E:\\T",
         "E:\\B",
         "E:\\M",
         {}},
        {"lower case, blanks around =",
         file("topo = d:\\my data\\topo\r\n  border =e:\\b \r\nmorpho= f:\\m\r\n"),
         kAbsent,
         "D:\\MYDATA\\TOPO",
         "E:\\B",
         "F:\\M",
         {}},
        {"missing MORPHO",
         file("TOPO=D:\\T\r\nBORDER=D:\\B\r\nMORPH=D:\\M\r\n"),
         kAbsent,
         "D:\\T",
         "D:\\B",
         "C:\\MORPHO",
         {M}},
        {"two TOPO lines: the second decides",
         file("TOPO=D:\\T1\r\nBORDER=D:\\B\r\nTOPO=D:\\T2\r\n"),
         kAbsent,
         "D:\\T2",
         "D:\\B",
         "C:\\MORPHO",
         {M}},
        {"no key at all: three messages in order",
         file("A\r\nB\r\nC\r\n"),
         file("D"),
         "C:\\TOPO",
         "C:\\BORDER",
         "C:\\MORPHO",
         {B, T, M}},
        {"BORDER and MORPHO missing",
         file("TOPO=D:\\T\r\n\r\n\r\n"),
         kAbsent,
         "D:\\T",
         "C:\\BORDER",
         "C:\\MORPHO",
         {B, M}},
        {"only the first three items count",
         file("TOPO=D:\\T\r\nBORDER=D:\\B\r\nX\r\nMORPHO=D:\\M\r\n"),
         kAbsent,
         "D:\\T",
         "D:\\B",
         "C:\\MORPHO",
         {M}},
        {"three items on one line",
         file("TOPO=D:\\T,BORDER=D:\\B,MORPHO=D:\\M"),
         kAbsent,
         "D:\\T",
         "D:\\B",
         "D:\\M",
         {}},
        {"a quoted entry keeps its comma",
         file("\"TOPO=D:\\A,B\"\r\nBORDER=D:\\B\r\nMORPHO=D:\\M\r\n"),
         kAbsent,
         "D:\\A,B",
         "D:\\B",
         "D:\\M",
         {}},
        {"two lines only",
         file("TOPO=D:\\T\r\nBORDER=D:\\B\r\n"),
         file("E"),
         "C:\\TOPO",
         "C:\\BORDER",
         "C:\\MORPHO",
         {}},
        {"empty PATH.DAT", file(""), file("E"), "C:\\TOPO", "C:\\BORDER", "C:\\MORPHO", {}},
        {"TOPO= with nothing after it",
         file("TOPO=\r\nBORDER=D:\\B\r\nMORPHO=D:\\M\r\n"),
         kAbsent,
         "",
         "D:\\B",
         "D:\\M",
         {}},
        {"value over 63 characters is cut",
         file("TOPO=D:\\" + long_value + "\r\nBORDER=D:\\B\r\nMORPHO=D:\\M\r\n"),
         kAbsent,
         ("D:\\" + long_value).substr(0, 63),
         "D:\\B",
         "D:\\M",
         {}},
        {"blanks in a row inside the value",
         file("TOPO=D:\\MY  DATA\r\nBORDER=D:\\B\r\nMORPHO=D:\\M"),
         kAbsent,
         "D:\\MYDATA",
         "D:\\B",
         "D:\\M",
         {}},
        {"key inside a longer text",
         file("XTOPO=D:\\T\r\nBORDER=D:\\B\r\nMORPHO=D:\\M\r\n"),
         kAbsent,
         "D:\\T",
         "D:\\B",
         "D:\\M",
         {}},
        {"value after the item's first =",
         file("TOPO=A=B\r\nBORDER=D:\\B\r\nM=MORPHO=D:\\M\r\n"),
         kAbsent,
         "A=B",
         "D:\\B",
         "MORPHO=D:\\M",
         {}},
        {"PATH.DAT a directory: DRIVE.DAT next",
         kDirectory,
         file("D\r\n"),
         "D:\\TOPO",
         "D:\\BORDER",
         "D:\\MORPHO",
         {}},
        {"PATH.DAT a directory, no DRIVE.DAT",
         kDirectory,
         kAbsent,
         "C:\\TOPO",
         "C:\\BORDER",
         "C:\\MORPHO",
         {none}},
        {"DRIVE.DAT a directory",
         kAbsent,
         kDirectory,
         "C:\\TOPO",
         "C:\\BORDER",
         "C:\\MORPHO",
         {none}},
        {"PATH.DAT ends inside a quote",
         file("TOPO=D:\\T\r\n\"BORDER=D:\\B\r\nMORPHO=D:\\M\r\n"),
         file("E"),
         "C:\\TOPO",
         "C:\\BORDER",
         "C:\\MORPHO",
         {}},
    };
    // Directory, case and messages are new for each row, so no file or path of one row can reach
    // the next.
    for (const DirectoryRow& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        place(dir, kPathFileName, row.path_dat);
        place(dir, kDriveFileName, row.drive_dat);
        CalculationCase c;
        RecordingMessages messages;
        data_directory_step(c, dir.path(), messages);
        EXPECT_EQ(c.get(Field::TOPO_PATH), path63(row.topo));
        EXPECT_EQ(c.get(Field::BORDER_PATH), path63(row.border));
        EXPECT_EQ(c.get(Field::MORPHO_PATH), path63(row.morpho));
        EXPECT_EQ(messages.texts, row.messages);
    }
}

// A file that passes its test and then cannot be read: nothing is taken from
// either file, the paths are put on drive C, and nothing is shown.
TEST(DataDirectoryStep, AFileThatVanishesAfterItsTestFallsBackToDriveC) {
    struct Row {
        std::string what;
        // What the replaced existence test answers for each file. In the first row DRIVE.DAT would
        // pass as well, so leaving it unread is the step's own choice.
        bool path_dat_passes_test;
        bool drive_dat_passes_test;
    };
    const std::vector<Row> rows{
        {"PATH.DAT vanished, DRIVE.DAT not consulted", true, true},
        {"DRIVE.DAT vanished", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The names of the files the step tried to read, in order.
        std::vector<std::string> read;
        // The first function stands for the existence test, the second for the reading.
        ConfigurationFiles files{
            [&](const std::filesystem::path& f) {
                return f.filename() == kPathFileName ? row.path_dat_passes_test
                                                     : row.drive_dat_passes_test;
            },
            [&](const std::filesystem::path& f) {
                // Noted before the failure is returned, so a failed attempt counts too.
                read.push_back(f.filename().string());
                // Every reading fails as if the file were missing, whatever the test before it
                // said.
                return FileBytes(platform::NotOpened{platform::NotOpened::Why::missing, {}});
            },
        };
        CalculationCase c;
        // Paths not on drive C show that the first character is replaced.
        c.set(Field::TOPO_PATH, "Q:\\TOPO");
        // A folder other than BORDER shows that only the drive changes and the rest of the path is
        // kept.
        c.set(Field::BORDER_PATH, "Q:\\ELSEWHERE");
        // Not a path at all: "QQ" becomes "CQ", so the first character is replaced without a look
        // at what follows.
        c.set(Field::MORPHO_PATH, "QQ");
        RecordingMessages messages;
        data_directory_step(c, "/program", messages, files);
        EXPECT_EQ(c.get(Field::TOPO_PATH), path63("C:\\TOPO"));
        EXPECT_EQ(c.get(Field::BORDER_PATH), path63("C:\\ELSEWHERE"));
        EXPECT_EQ(c.get(Field::MORPHO_PATH), path63("CQ"));
        EXPECT_TRUE(messages.texts.empty());
        // One attempt in all: no second try, and no move from PATH.DAT to DRIVE.DAT. It has to be
        // an ASSERT, as the next line reads the first element.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0], row.path_dat_passes_test ? kPathFileName : kDriveFileName);
    }
}

// A search in the parent directory would find the D there and give "D:\TOPO" without a message.
TEST(DataDirectoryStep, LooksOnlyInTheProgramsDirectory) {
    test::ProgramDirectory dir;
    std::filesystem::create_directory(dir / "program");
    dir.write(kDriveFileName, "D");  // beside, not inside, the program's directory
    CalculationCase c;
    RecordingMessages messages;
    data_directory_step(c, dir / "program", messages);
    EXPECT_EQ(c.get(Field::TOPO_PATH), path63("C:\\TOPO"));
    EXPECT_EQ(messages.texts, std::vector<std::string>{std::string(kNoDirectoryFile)});
}

TEST(FileExists, TrueOnlyForAFileThatCanBeOpenedForReading) {
    test::ProgramDirectory dir;
    dir.write("file", "x");
    dir.write("empty", "");
    std::filesystem::create_directory(dir / "folder");

    using Interface_to_ZIVIZ_O6_DLL::File_Exists;
    EXPECT_TRUE(File_Exists(dir / "file"));
    EXPECT_TRUE(File_Exists(dir / "empty"));
    EXPECT_FALSE(File_Exists(dir / "none"));
    EXPECT_FALSE(File_Exists(dir / "folder"));
    // A path that leads through a plain file as if it were a folder has to give false, not an
    // exception.
    EXPECT_FALSE(File_Exists(dir / "file" / "below"));
    EXPECT_FALSE(File_Exists(""));

#if !defined(_WIN32)
    // Links and pipes of the POSIX file system.
    std::filesystem::create_symlink(dir / "file", dir / "link");
    // The target "none" is not there, so the link itself exists but cannot be opened. The answer
    // follows the target, not the link.
    std::filesystem::create_symlink(dir / "none", dir / "dangling");
    // The owner may read the pipe, so the false below comes from its kind and not from its
    // permissions. An ordinary open for reading would wait here for a writer.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(File_Exists(dir / "link"));
    EXPECT_FALSE(File_Exists(dir / "dangling"));
    EXPECT_FALSE(File_Exists(dir / "pipe"));  // and returns at once

    // Without read permission the file cannot be opened, except for root,
    // who may open it all the same.
    dir.write("locked", "x");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    EXPECT_EQ(File_Exists(dir / "locked"), geteuid() == 0);
#endif
}

}  // namespace
}  // namespace fsf
