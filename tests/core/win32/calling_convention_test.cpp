// The entry is called with the convention of the 32-bit libraries, __stdcall:
// the callee takes its 49 arguments (196 bytes) off the stack. Proved on the
// stand-in, on the program's own call, and against a library built with the
// wrong convention, which the same measurement catches.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "calculation_case.h"
#include "calculation_library.h"
#include "stack_check.h"
#include "ziviz_o6.h"

namespace fsf {
namespace {

// The program calls through this type, and the compiler refuses to put a
// function of the other convention behind it.
static_assert(sizeof(void*) == 4, "the libraries under test are 32-bit");
static_assert(std::is_same_v<ZIVIZ_O6_Entry, void(__stdcall*)(ZIVIZ_O6_PARAMETERS)>);
static_assert(!std::is_same_v<ZIVIZ_O6_Entry, void(__cdecl*)(ZIVIZ_O6_PARAMETERS)>);

constexpr int kArguments = 49;
constexpr int kArgumentBytes = kArguments * 4;

std::uint32_t word(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// One call's cells and record, and its 49 arguments as 32-bit words in the
// order of the signature.
struct Call {
    LibraryCells cells;
    std::string record = CalculationCase().compose_intstr();

    std::vector<std::uint32_t> arguments() {
        LibraryCells& c = cells;
        std::vector<std::uint32_t> w = {word(&c.CMODE),   word(&c.D_YN),    word(&c.B_DIST),
                                        word(&c.PAR4),    word(&c.D_TXRX),  word(&c.H_TX_TDB),
                                        word(&c.CELL_07), word(&c.CELL_08), word(&c.ERR_VALUE),
                                        word(&c.CELL_10), word(&c.CELL_11), word(&c.HEFF),
                                        word(&c.DH),      word(&c.CDH)};
        for (std::int32_t& cell : c.CELL_15_25) w.push_back(word(&cell));
        w.push_back(word(&c.CELL_26));
        w.push_back(word(&c.CELL_27));
        for (std::int32_t& cell : c.CELL_28_38) w.push_back(word(&cell));
        for (const void* p :
             {static_cast<const void*>(&c.FS), static_cast<const void*>(&c.PERMFS),
              static_cast<const void*>(&c.CELL_41), static_cast<const void*>(&c.CELL_42),
              static_cast<const void*>(&c.PRT), static_cast<const void*>(&c.PROTM),
              static_cast<const void*>(&c.FS_LINE), static_cast<const void*>(&c.BORDIS),
              static_cast<const void*>(&c.BORDIR)}) {
            w.push_back(word(p));
        }
        w.push_back(word(record.data()));
        w.push_back(static_cast<std::uint32_t>(record.size()));
        return w;
    }
};

ZIVIZ_O6_Entry loaded_entry(SharedLibrary& library) {
    auto loaded = library.load();
    EXPECT_TRUE(loaded) << reason_of(loaded);
    return library.entry();
}

TEST(CallingConvention, ArgumentsAreFortyNineWords) {
    Call call;
    EXPECT_EQ(call.arguments().size(), static_cast<std::size_t>(kArguments));
}

// Calls the entry of the library at `path` through the probe and gives the
// bytes that the call left on the stack, -1 where there is no entry.
int bytes_left_by(const char* path, Call& call) {
    SharedLibrary library = SharedLibrary::at_path(path);
    ZIVIZ_O6_Entry entry = loaded_entry(library);
    if (!entry) return -1;
    std::vector<std::uint32_t> arguments = call.arguments();
    return fsf_bytes_left_on_stack(reinterpret_cast<const void*>(entry), arguments.data(),
                                   kArguments);
}

TEST(CallingConvention, StandInTakesItsArgumentsOffTheStack) {
    Call call;
    EXPECT_EQ(bytes_left_by(STAND_IN_LIBRARY, call), 0);
    // Every argument arrived where the library looks for it: the default
    // record is sound and comes back with the version in the output area.
    EXPECT_EQ(call.cells.ERR_VALUE, 0);
    EXPECT_EQ(call.record.substr(374, 6), "SI1.00");
    EXPECT_EQ(call.record.size(), 459u);
}

TEST(CallingConvention, CdeclLibraryIsSeenToLeaveItsArgumentsOnTheStack) {
    Call call;
    EXPECT_EQ(bytes_left_by(WRONG_CONVENTION_LIBRARY, call), kArgumentBytes);
    EXPECT_EQ(call.cells.ERR_VALUE, 4242);  // it ran, and returned
}

struct ProgramCall {
    ZIVIZ_O6_Entry entry;
    Call call;
};

void program_call(void* context) {
    auto* p = static_cast<ProgramCall*>(context);
    call_entry(p->entry, p->call.cells, p->call.record.data(),
               static_cast<std::int32_t>(p->call.record.size()));
}

TEST(CallingConvention, ProgramsCallLeavesTheStackAsItFoundIt) {
    SharedLibrary library = SharedLibrary::at_path(STAND_IN_LIBRARY);
    ProgramCall p{loaded_entry(library), {}};
    ASSERT_NE(p.entry, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fsf_stack_change_around(program_call, &p), 0);
    }
    EXPECT_EQ(p.call.cells.ERR_VALUE, 0);
    EXPECT_EQ(p.call.record.substr(374, 6), "SI1.00");
}

// The program's own call into a library of the wrong convention, ending the
// process with 1 when the stack comes back changed.
void program_call_into_cdecl_library() {
    // A crash ends the process at once instead of asking a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SharedLibrary library = SharedLibrary::at_path(WRONG_CONVENTION_LIBRARY);
    ProgramCall p{loaded_entry(library), {}};
    const int change = p.entry ? fsf_stack_change_around(program_call, &p) : 0;
    std::fprintf(stderr, "stack change %d\n", change);
    std::_Exit(change == 0 ? 0 : 1);
}

// The stack ends up 196 bytes off, and the program does not get through the
// call intact. In a process of its own, so that what breaks there breaks
// nothing here.
TEST(CallingConventionDeathTest, ProgramsCallIntoACdeclLibraryGoesWrong) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        program_call_into_cdecl_library(), [](int status) { return status != 0; }, "");
}

TEST(Exports, StandInExportsItsEntryUndecoratedAndDecorated) {
    HMODULE module =
        LoadLibraryExW(std::filesystem::absolute(STAND_IN_LIBRARY).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(module, nullptr);
    FARPROC plain = GetProcAddress(module, "ZIVIZ_O6");
    // The decoration counts the bytes of arguments that the callee removes.
    FARPROC decorated = GetProcAddress(module, "ZIVIZ_O6@196");
    EXPECT_NE(plain, nullptr);
    EXPECT_EQ(plain, decorated);
    FreeLibrary(module);
}

}  // namespace
}  // namespace fsf
