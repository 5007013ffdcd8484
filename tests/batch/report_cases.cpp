// Writes saved inputs for the report page's tests and pictures: COUNT cases
// in the Last_input.txt format, spread over a region of central Europe
// around three transmitters, most point to point in the modes 0 to 9, some
// to the made-up line XYZ in the line modes; a few with a receiver antenna
// of 200 m and a few with a power of 13.1 dBW, which the moved stand-in
// treats otherwise.
//
//     report_cases DIR COUNT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "calculation_case.h"
#include "last_input_file.h"

namespace {

// The same cases on every machine: a small generator of our own rather than
// a library's, whose sequence may differ between implementations.
class Sequence {
  public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;  // [0, 1)
    }

  private:
    std::uint64_t state_ = 20261230;
};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// DDDHMMSS + DDHMMSS of the record, east and north.
std::string coordinates(double longitude, double latitude) {
    auto parts = [](double degrees, int width, char hemisphere) {
        long seconds = std::lround(degrees * 3600);
        std::string d = std::to_string(seconds / 3600);
        while (static_cast<int>(d.size()) < width) d.insert(d.begin(), '0');
        return d + hemisphere + two(static_cast<int>(seconds / 60 % 60)) +
               two(static_cast<int>(seconds % 60));
    };
    return parts(longitude, 3, 'E') + parts(latitude, 2, 'N');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: report_cases DIR COUNT\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    std::filesystem::create_directories(dir);
    struct Sender {
        double longitude, latitude;
    };
    const Sender senders[] = {{10.0, 50.0}, {12.5, 51.5}, {8.5, 52.5}};
    Sequence random;
    for (int i = 0; i < count; ++i) {
        fsf::CalculationCase c;
        const bool line = i % 5 == 4;
        if (line) {
            // South of the line, which runs near 50 deg 15 min N from 9 deg
            // 40 min E to 10 deg 40 min E.
            c.CMODE = -1 - static_cast<int>(random.next() * 8);
            c.B_DIST = static_cast<int>(random.next() * 4) * 20;
            c.set(fsf::Field::C_TO, "XYZ");
            c.set(fsf::Field::TX_COORD,
                  coordinates(9.4 + random.next() * 1.5, 49.4 + random.next() * 0.7));
        } else {
            const Sender& s = senders[i % 3];
            c.CMODE = static_cast<int>(random.next() * 10);
            // Around the transmitter, out to some 300 km.
            const double bearing = random.next() * 2 * 3.14159265358979;
            const double reach = 0.15 + std::sqrt(random.next()) * 2.6;
            c.set(fsf::Field::TX_COORD, coordinates(s.longitude, s.latitude));
            c.set(fsf::Field::RX_COORD, coordinates(s.longitude + reach * std::sin(bearing) * 1.6,
                                                    s.latitude + reach * std::cos(bearing)));
            if (i % 41 == 7) c.set(fsf::Field::RX_HANT, "0200");
        }
        if (i % 53 == 11) c.set(fsf::Field::TX_P, "0013.1");
        char name[32];
        std::snprintf(name, sizeof name, "case_%04d.txt", i);
        std::ofstream out(dir / name, std::ios::binary);
        out << fsf::last_input_contents(c, c.compose_intstr());
        if (!out) {
            std::cerr << "report_cases: cannot write " << (dir / name).string() << "\n";
            return 2;
        }
    }
    return 0;
}
