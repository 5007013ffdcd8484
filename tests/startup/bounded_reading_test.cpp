// The three files read item by item: a huge PATH.DAT or Last_input.txt costs
// no more memory than a small one and is read no further than its last item
// used; what an item keeps is what its field needs, the rules of the items
// unchanged; a zero byte from a file reaches the record as a blank.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calculation_case.h"
#include "child_process.h"
#include "data_directories.h"
#include "last_input_file.h"
#include "sanitizers.h"
#include "startup_test_support.h"

namespace fsf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::path63;

#if !defined(_WIN32)

using fsf::test::kUnderAddressSanitizer;

constexpr std::uintmax_t kHuge = 3ull << 30;  // 3 GiB
constexpr long kMostKib = 64 * 1024;          // 64 MiB
// Reading gigabytes of holes takes seconds on an idle machine and minutes on
// a loaded one held to one core: the limit only stops a reading that would
// never end.
constexpr std::chrono::minutes kReadingLimit{10};

// `head` followed by a hole up to kHuge bytes and then `tail`: a sparse file
// that costs the disk almost nothing and reads as zero bytes.
void write_sparse(const fs::path& file, const std::string& head, const std::string& tail) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    fs::resize_file(file, kHuge);
    f = std::fopen(file.c_str(), "ab");
    ASSERT_TRUE(f);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
}

// The peak memory of a child that does `body`, with what reading the file
// added to it: the child starts with this process's own memory, so the
// growth is what the reading cost.
struct Measured {
    test::ChildEnd end;
    long growth_kib = 0;
};
Measured measured(const std::function<int()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    Measured m;
    m.end = test::in_child(
        [&] {
            close(channel[0]);
            const long before = test::own_peak_kib();
            const int status = body();
            const long growth = test::own_peak_kib() - before;
            if (write(channel[1], &growth, sizeof growth) != sizeof growth) return 110;
            return status;
        },
        kReadingLimit);
    close(channel[1]);
    if (read(channel[0], &m.growth_kib, sizeof m.growth_kib) != sizeof m.growth_kib) {
        m.growth_kib = -1;
    }
    close(channel[0]);
    return m;
}

void expect_bounded(const Measured& m) {
    ASSERT_TRUE(m.end.in_time);
    EXPECT_TRUE(m.end.exited) << "ended by signal " << m.end.status;
    EXPECT_EQ(m.end.status, 0);
    ASSERT_GE(m.growth_kib, 0);
    EXPECT_LT(m.growth_kib, kMostKib);
    // Without the address sanitizer's own memory, the whole child stays
    // under the bound too.
    if (!kUnderAddressSanitizer) {
        EXPECT_LT(m.end.peak_kib, kMostKib);
    }
    std::printf("peak %ld KiB, of which the reading %ld KiB\n", m.end.peak_kib, m.growth_kib);
}

TEST(BoundedReading, AHugeSparsePathDatCostsNoMoreMemory) {
    struct Row {
        const char* what;
        std::string head, tail;
        std::string topo;
        std::vector<std::string> messages;
    };
    const std::vector<Row> rows{
        {"three entries, then the hole: read no further",
         "TOPO=D:\\T\r\nBORDER=D:\\B\r\nMORPHO=D:\\M\r\n",
         "",
         "D:\\T",
         {}},
        {"the hole is the first item, the entries after it",
         "",
         "\r\nTOPO=E:\\T\r\nBORDER=E:\\B\r\n",
         "E:\\T",
         {std::string(kMorphoEntryMissing)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        write_sparse(dir / kPathFileName, row.head, row.tail);
        const auto started = std::chrono::steady_clock::now();
        const Measured m = measured([&] {
            CalculationCase c;
            RecordingMessages messages;
            data_directory_step(c, dir.path(), messages);
            if (c.get(Field::TOPO_PATH) != path63(row.topo)) return 1;
            return messages.texts == row.messages ? 0 : 2;
        });
        expect_bounded(m);
        std::printf(
            "%s: %.1f s\n", row.what,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}

TEST(BoundedReading, AHugeSparseLastInputCostsNoMoreMemory) {
    CalculationCase stored;
    stored.CMODE = -3;
    const std::string whole = last_input_contents(stored, stored.compose_intstr());
    struct Row {
        const char* what;
        std::string head;
        bool recalled;
    };
    const std::vector<Row> rows{
        {"a stored input, then the hole: read no further", whole, true},
        {"only the hole: one message", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        write_sparse(dir / kLastInputFileName, row.head, "");
        const Measured m = measured([&] {
            CalculationCase c;
            RecordingMessages messages;
            test::TestForms forms(c, messages);
            const bool recalled = recall_previous_input(c, dir.path(), forms, messages);
            if (recalled != row.recalled) return 1;
            if (recalled && c.CMODE != -3) return 2;
            if (!recalled && messages.texts.size() != 1) return 3;
            return 0;
        });
        expect_bounded(m);
    }
}

#endif

TEST(BoundedReading, LongItemsOfPathDatKeepTheirKeysAndValues) {
    const std::string blanks(100000, ' ');
    const std::string junk(100000, 'J');
    struct Row {
        const char* what;
        std::string topo_line;
        std::string topo;
    };
    const std::vector<Row> rows{
        {"blanks inside the key and the value",
         "TO" + blanks + "PO" + blanks + "=" + blanks + "d:\\my" + blanks + "data", "D:\\MYDATA"},
        {"the key after a long text", junk + "topo=D:\\T", "D:\\T"},
        {"the key across a quoted item's line end", "\"x,TOPO=D:\\T\"", "D:\\T"},
        {"the value after the first \"=\"", junk + "=" + junk + "TOPO=X", std::string(63, 'J')},
        {"the key's letters split by an \"=\" are no key", "TOP=O=X", "C:\\TOPO"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        dir.write(kPathFileName, row.topo_line + "\r\nBORDER=B\r\nMORPHO=M\r\n");
        CalculationCase c;
        RecordingMessages messages;
        data_directory_step(c, dir.path(), messages);
        EXPECT_EQ(c.get(Field::TOPO_PATH), path63(row.topo));
        EXPECT_EQ(c.get(Field::BORDER_PATH), path63("B"));
        if (row.topo == "C:\\TOPO") {
            EXPECT_EQ(messages.texts, std::vector<std::string>{std::string(kTopoEntryMissing)});
        } else {
            EXPECT_TRUE(messages.texts.empty());
        }
    }
}

TEST(BoundedReading, AZeroByteFromAFileReachesTheRecordAsABlank) {
    struct Row {
        const char* what;
        std::string file;
        std::string bytes;
        Field field;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"in a PATH.DAT entry", kPathFileName,
         "TOPO=D:\\A\0B\r\nBORDER=\0D:\\B\r\nMORPHO=D:\\M\0\r\n"s, Field::TOPO_PATH, "D:\\A B"},
        {"first in a PATH.DAT value", kPathFileName,
         "TOPO=D:\\A\0B\r\nBORDER=\0D:\\B\r\nMORPHO=D:\\M\0\r\n"s, Field::BORDER_PATH, " D:\\B"},
        {"in the drive of DRIVE.DAT", kDriveFileName, "D\0\r\n"s, Field::MORPHO_PATH,
         "D :\\MORPHO"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        dir.write(row.file, row.bytes);
        CalculationCase c;
        RecordingMessages messages;
        data_directory_step(c, dir.path(), messages);
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_EQ(c.get(row.field), path63(row.expected));
        EXPECT_EQ(c.compose_intstr().find('\0'), std::string::npos);
    }

    // The stored record of Last_input.txt likewise.
    test::ProgramDirectory dir;
    std::string bytes = last_input_contents(CalculationCase(), CalculationCase().compose_intstr());
    const std::size_t c_to = bytes.find("\r\n") + 3 + position(Field::C_TO) - 1;
    bytes[c_to] = '\0';
    dir.write(kLastInputFileName, bytes);
    CalculationCase c;
    RecordingMessages messages;
    test::TestForms forms(c, messages);
    ASSERT_TRUE(recall_previous_input(c, dir.path(), forms, messages));
    EXPECT_EQ(c.get(Field::C_TO), "   ");
    EXPECT_EQ(c.compose_intstr().find('\0'), std::string::npos);
}

}  // namespace
}  // namespace fsf
