// What the platform tests share: a scratch directory, its files'
// bytes and names, and a step of a test run as a user other than root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "other_user.h"
#include "scratch_directory.h"

namespace fsf::platform::test {

namespace fs = std::filesystem;

using fsf::test::ScratchDirectory;

inline void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if !defined(_WIN32)
using fsf::test::as_other_user;
using fsf::test::kNobody;
#endif

}  // namespace fsf::platform::test
