// Loads the calculation library as the program does, from the directory named
// by its argument, and tells where it came from: the file's path and status 0,
// or the failure text and status 1. Started with the search path and current
// directory of a test's choosing.
#include <dlfcn.h>

#include <cstdio>

#include "calculation_library.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    fsf::SharedLibrary library = fsf::SharedLibrary::beside_program(argv[1]);
    if (auto loaded = library.load(); !loaded) {
        std::printf("%s\n", fsf::reason_of(loaded).c_str());
        return 1;
    }
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(library.entry()), &info) || !info.dli_fname) return 3;
    std::printf("%s\n", info.dli_fname);
    return 0;
}
