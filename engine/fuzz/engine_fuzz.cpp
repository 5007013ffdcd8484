// libFuzzer target: calls the entry with arbitrary records and arguments.
//
// Input layout: byte 0 is the mode (as a signed byte), bytes 1-4 B_DIST,
// bytes 5-8 INTSTR_LEN (little-endian), and the rest the record, padded with
// spaces to 459 bytes. The buffer holds exactly the bytes the library may
// touch (459 for a length of 459 or more, otherwise the length itself), so
// AddressSanitizer catches any access beyond them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ziviz_o6.h"

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS);

namespace {

std::int32_t int32_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (at + i < size) value |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 9, kLength = ZIVIZ_O6_RECORD_LENGTH;
    std::int32_t cmode = size > 0 ? static_cast<std::int8_t>(data[0]) : 0;
    std::int32_t b_dist = int32_at(data, size, 1);
    const std::int32_t length = int32_at(data, size, 5);

    char record[kLength];
    std::memset(record, ' ', kLength);
    if (size > kHeader) std::memcpy(record, data + kHeader, std::min(size - kHeader, kLength));

    const std::size_t bytes = length >= static_cast<std::int32_t>(kLength)
                                  ? kLength
                                  : static_cast<std::size_t>(std::max(length, 0));
    const auto buffer = std::make_unique<char[]>(bytes == 0 ? 1 : bytes);
    std::memcpy(buffer.get(), record, bytes);

    std::int32_t d_yn = 0, h_tx_tdb = 0, err = 0, cells[40] = {};
    double par4 = 0.1, d_txrx = 0, bordis = 0, bordir = 0;
    float heff = 0, dh = 0, cdh = 0, c26 = 0, c27 = 0, fs = 0, permfs = 0, prt = 0, protm = 0,
          fs_line = 0;
    std::int32_t* c = cells;
    ZIVIZ_O6(&cmode, &d_yn, &b_dist, &par4, &d_txrx, &h_tx_tdb, &c[0], &c[1], &err, &c[2], &c[3],
             &heff, &dh, &cdh, &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11], &c[12],
             &c[13], &c[14], &c26, &c27, &c[15], &c[16], &c[17], &c[18], &c[19], &c[20], &c[21],
             &c[22], &c[23], &c[24], &c[25], &fs, &permfs, &c[26], &c[27], &prt, &protm, &fs_line,
             &bordis, &bordir, buffer.get(), length);

    if (length < static_cast<std::int32_t>(kLength)) {
        // Too short: only the error value is set and the record is untouched.
        require(err == 3000);
        require(std::memcmp(buffer.get(), record, bytes) == 0);
        return 0;
    }
    // The fields, the unread gap and the last byte must stay as sent.
    require(std::memcmp(buffer.get(), record, 374) == 0);
    require(std::memcmp(buffer.get() + 380, record + 380, 6) == 0);
    require(buffer[458] == record[458]);
    for (std::size_t i = 431; i < 458; ++i) require(buffer[i] == 'T' || buffer[i] == ' ');
    for (const std::int32_t cell : cells) require(cell == 0);
    return 0;
}
