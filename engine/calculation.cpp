#include "calculation.h"

#include <cmath>
#include <string_view>

#include "border_line.h"
#include "sphere.h"

namespace stand_in {

namespace {

// The error values the input checks return.
enum Error : std::int32_t {
    kDistanceTooLong = 1000,
    kSiteHeight = 1002,
    kDepolarizationLoss = 1003,
    kCorrectionFactor = 1004,
    kAntennaHeight = 1005,
    kTxElevation = 1006,
    kAntennaType = 1007,
    kTxAzimuth = 1008,
    kTxTypeLetter = 1009,
    kPower = 1010,
    kTxServiceArea = 1011,
    kRxAzimuth = 1015,
    kRxElevation = 1016,
    kRxTypeLetter = 1017,
    kRxGain = 1018,
    kPermissibleFieldStrength = 1019,
    kCoordinates = 1021,
    kTxFrequency = 1022,
    kRxFrequency = 1023,
    kMode = 1024,
    kBorderDistance = 1025,
    kLineNotAvailable = 1026,
    kLineData = 1027,
    kLineCoordinates = 1028,
    kSeaDistance = 1029,
    kCrossBorderRange = 1031,
    kRxServiceArea = 1032,
};

// The information codes the stand-in sets.
enum Info : std::size_t {
    kNoTxHeight = 1,
    kTxHeightDiffers = 2,
    kNoRxHeight = 3,
    kRxHeightDiffers = 4,
    kBelowOneKm = 5,
    kSeaLongerThanPath = 16,
    kFrequencyOutsideTable = 18,
    kLineFileWrong = 19,
    kDistanceZero = 20,
    kInputPermissible = 21,
    kInputCorrection = 22,
    kDifferenceOutsideRange = 23,
    kInputCrossBorderRange = 24,
    kTxNoCalculation = 26,
    kRxNoCalculation = 27,
};

// Free-space field strength of 1 W EIRP at 1 km: 10 log10(30) + 60 dBµV/m.
const double kFreeSpaceAtOneKm = 10.0 * std::log10(30.0) + 60.0;
// A half-wave dipole's gain over the isotropic antenna: ERP + 2.15 = EIRP.
constexpr double kDipoleGain = 2.15;
// The field strength reported when the stations' areas touch or overlap.
constexpr float kOverlapFieldStrength = 999.9f;
// Frequency range of the permissible field strengths, MHz.
constexpr double kTableLowestMHz = 29.7, kTableHighestMHz = 43500.0;
// The highest frequency that can be calculated at all, MHz.
constexpr double kHighestMHz = 100000.0;
// Correction factor: none for a difference of up to one 25 kHz channel, 20 dB
// per decade of frequency difference up to 10 MHz, and 82 dB beyond that.
constexpr double kChannelMHz = 0.025, kCorrectionRangeMHz = 10.0, kOutsideCorrection = 82.0;
// Maximum cross-border range when none is given, km.
constexpr double kDefaultCrossBorderRange = 15.0;
// The stand-in has no terrain: the ground is flat, at sea level.
constexpr double kGroundHeight = 0.0;
// Points closer than a millimetre count as the same place, since rounding
// errors are never smaller than that.
constexpr double kSamePlaceKm = 1e-6;
constexpr std::string_view kNoCalculationType = "999XX99";

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An antenna type code: three digits, two letters, two digits ("000ND00").
bool antenna_type(std::string_view t) {
    return t.size() == 7 && is_digit(t[0]) && is_digit(t[1]) && is_digit(t[2]) && is_letter(t[3]) &&
           is_letter(t[4]) && is_digit(t[5]) && is_digit(t[6]);
}

bool no_calculation_type(std::string_view t) {
    if (t.size() != kNoCalculationType.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 'a' + 'A') : t[i];
        if (c != kNoCalculationType[i]) return false;
    }
    return true;
}

bool has_minus(std::string_view text) { return text.find('-') != std::string_view::npos; }

std::optional<double> in_range(std::optional<double> value, double lowest, double highest) {
    if (!value || *value < lowest || *value > highest) return std::nullopt;
    return value;
}

// Reads a quantity that cannot be negative; a "-" anywhere makes it wrong,
// even in "-0".
std::optional<double> not_negative(std::string_view text, double highest) {
    if (has_minus(text)) return std::nullopt;
    return in_range(decimal_number(text), 0.0, highest);
}

std::optional<double> whole_not_negative(std::string_view text, double highest) {
    if (has_minus(text)) return std::nullopt;
    const auto value = whole_number(text);
    if (!value) return std::nullopt;
    return in_range(static_cast<double>(*value), 0.0, highest);
}

std::optional<double> frequency_mhz(std::string_view value, std::string_view unit) {
    const auto number = decimal_number(value);
    if (!number || *number <= 0) return std::nullopt;
    double mhz = *number;
    switch (unit.front()) {
        case 'k':
        case 'K':
            mhz /= 1000.0;
            break;
        case 'm':
        case 'M':
            break;
        case 'g':
        case 'G':
            mhz *= 1000.0;
            break;
        default:
            return std::nullopt;
    }
    if (mhz > kHighestMHz) return std::nullopt;
    return mhz;
}

// The record's values in the form the calculation uses, after all checks
// have passed.
struct Inputs {
    Position tx, rx;
    std::optional<double> h_tx, h_rx;  // empty means: take it from the terrain (flat ground)
    double tx_hant = 0, rx_hant = 0;
    bool tx_erp = true;  // "E": the power is ERP; "I": EIRP
    double tx_p = 0, tx_f = 0, rx_f = 0, tx_sa = 0, rx_sa = 0;
    std::optional<double> dsea;
    double dp_l = 0;
    std::optional<double> i_pfs, i_cfd, i_mcr;
    bool tx_no_calculation = false, rx_no_calculation = false;
};

// Runs the checks in their documented order; the first fault found decides
// the error.
std::int32_t read_inputs(const Record& r, std::int32_t cmode, std::int32_t b_dist, Inputs& in) {
    using namespace place;
    const auto tx = coordinates(r.field(TX_COORD));
    const auto rx = coordinates(r.field(RX_COORD));
    if (!tx || !rx) return kCoordinates;
    in.tx = *tx;
    in.rx = *rx;

    if (cmode < -8 || cmode > 9) return kMode;

    const auto tx_f = frequency_mhz(r.field(TX_F), r.field(TX_FE));
    if (!tx_f) return kTxFrequency;
    const auto rx_f = frequency_mhz(r.field(RX_F), r.field(RX_FE));
    if (!rx_f) return kRxFrequency;
    in.tx_f = *tx_f;
    in.rx_f = *rx_f;

    for (const auto& [place, height] : {std::pair{H_TX, &in.h_tx}, std::pair{H_RX, &in.h_rx}}) {
        const std::string_view text = r.field(place);
        if (is_blank(text)) continue;
        const auto value = whole_number(text);
        if (!value || *value < -100 || *value > 8880) return kSiteHeight;
        *height = static_cast<double>(*value);
    }

    const auto tx_hant = whole_not_negative(r.field(TX_HANT), 3000);
    const auto rx_hant = whole_not_negative(r.field(RX_HANT), 3000);
    if (!tx_hant || !rx_hant) return kAntennaHeight;
    in.tx_hant = *tx_hant;
    in.rx_hant = *rx_hant;

    if (!in_range(decimal_number(r.field(TX_EL)), -90, 90)) return kTxElevation;
    if (!in_range(decimal_number(r.field(RX_EL)), -90, 90)) return kRxElevation;

    for (const auto place : {TX_ATH, TX_ATV, RX_ATH, RX_ATV}) {
        if (!antenna_type(r.field(place))) return kAntennaType;
    }
    in.tx_no_calculation =
        no_calculation_type(r.field(TX_ATH)) || no_calculation_type(r.field(TX_ATV));
    in.rx_no_calculation =
        no_calculation_type(r.field(RX_ATH)) || no_calculation_type(r.field(RX_ATV));

    if (has_minus(r.field(TX_AZ)) || !in_range(decimal_number(r.field(TX_AZ)), 0, 360)) {
        return kTxAzimuth;
    }
    if (has_minus(r.field(RX_AZ)) || !in_range(decimal_number(r.field(RX_AZ)), 0, 360)) {
        return kRxAzimuth;
    }

    const char tx_ei = r.field(TX_EI).front(), rx_ei = r.field(RX_EI).front();
    if (tx_ei != 'E' && tx_ei != 'I') return kTxTypeLetter;
    if (rx_ei != 'E' && rx_ei != 'I') return kRxTypeLetter;
    in.tx_erp = tx_ei == 'E';

    const auto power = in_range(decimal_number(r.field(TX_P)), -100, 100);
    if (!power) return kPower;
    in.tx_p = *power;

    if (!in_range(decimal_number(r.field(RX_GA)), -20, 60)) return kRxGain;

    const auto tx_sa = not_negative(r.field(TX_SA), 1000);
    if (!tx_sa) return kTxServiceArea;
    const auto rx_sa = not_negative(r.field(RX_SA), 1000);
    if (!rx_sa) return kRxServiceArea;
    in.tx_sa = *tx_sa;
    in.rx_sa = *rx_sa;

    if (!is_blank(r.field(DSEA_I))) {
        in.dsea = not_negative(r.field(DSEA_I), 1000);
        if (!in.dsea) return kSeaDistance;
    }

    const auto dp_l = not_negative(r.field(DP_L), 99.9);
    if (!dp_l) return kDepolarizationLoss;
    in.dp_l = *dp_l;

    if (!is_blank(r.field(I_PFS))) {
        in.i_pfs = in_range(decimal_number(r.field(I_PFS)), -100, 200);
        if (!in.i_pfs) return kPermissibleFieldStrength;
    }
    if (!is_blank(r.field(I_CFD))) {
        in.i_cfd = whole_not_negative(r.field(I_CFD), kOutsideCorrection);
        if (!in.i_cfd) return kCorrectionFactor;
    }
    if (!is_blank(r.field(I_MCR))) {
        in.i_mcr = whole_not_negative(r.field(I_MCR), 999);
        if (!in.i_mcr) return kCrossBorderRange;
    }

    if (cmode < 0 && b_dist > 999) return kBorderDistance;
    return 0;
}

// Free-space field strength in dBµV/m over a ground distance and a height
// difference, or 999.9 with information 20 when there is no distance left.
float field_strength(double eirp, double ground_km, double height_difference_m, Outcome& out) {
    if (ground_km < kSamePlaceKm) {
        out.info[kDistanceZero] = true;
        return kOverlapFieldStrength;
    }
    if (ground_km < 1.0) out.info[kBelowOneKm] = true;
    const double path = std::hypot(ground_km, height_difference_m / 1000.0);
    return static_cast<float>(kFreeSpaceAtOneKm + eirp - 20.0 * std::log10(path));
}

// Receiver height above ground on the line, m.
double line_receiver_height(std::int32_t cmode) { return cmode == -1 ? 10.0 : 3.0; }

}  // namespace

double mode_permissible_field_strength(std::int32_t cmode) {
    switch (cmode) {
        case 1:
        case 2:
        case 3:
        case 4:
        case -4:
            return 32;
        case 5:
            return 38;
        case 6:
            return 42;
        case -2:
            return 19;
        case -3:
            return 12;
        case -5:
            return 52;
        case -6:
            return 25;
        case 8:
        case -7:
            return 18;
        case 9:
        case -8:
            return 37;
        default:
            return 20;  // 0, 7 and -1
    }
}

Outcome calculate(const Record& record, std::int32_t cmode, std::int32_t b_dist) {
    Outcome out;
    Inputs in;
    out.error = read_inputs(record, cmode, b_dist, in);
    if (out.error != 0) return out;

    const bool line_mode = cmode < 0;
    out.info[kTxNoCalculation] = in.tx_no_calculation;
    out.info[kRxNoCalculation] = !line_mode && in.rx_no_calculation;
    if (out.info[kTxNoCalculation] || out.info[kRxNoCalculation]) return out;

    // Flat ground at sea level stands in for the terrain database.
    out.info[kNoTxHeight] = !in.h_tx;
    out.info[kTxHeightDiffers] = in.h_tx && *in.h_tx != kGroundHeight;
    const double tx_antenna = in.h_tx.value_or(kGroundHeight) + in.tx_hant;
    out.h_tx_tdb = static_cast<std::int32_t>(kGroundHeight);
    out.heff = static_cast<float>(tx_antenna - kGroundHeight);
    out.dh = 0;
    out.cdh = 0;

    const bool outside_table = in.tx_f < kTableLowestMHz || in.tx_f > kTableHighestMHz;
    out.info[kFrequencyOutsideTable] = outside_table;

    double correction = 0;
    if (in.i_cfd) {
        correction = *in.i_cfd;
        out.info[kInputCorrection] = true;
    } else if (!line_mode) {
        const double difference = std::fabs(in.tx_f - in.rx_f);
        if (difference > kCorrectionRangeMHz) {
            correction = kOutsideCorrection;
            out.info[kDifferenceOutsideRange] = true;
        } else if (difference > kChannelMHz) {
            correction = 20.0 * std::log10(difference / kChannelMHz);
        }
    }
    if (in.i_pfs) {
        out.permfs = static_cast<float>(*in.i_pfs + correction);
        out.info[kInputPermissible] = true;
    } else {
        out.permfs = outside_table
                         ? 0.0f
                         : static_cast<float>(mode_permissible_field_strength(cmode) + correction);
    }

    const double erp = in.tx_erp ? in.tx_p : in.tx_p - kDipoleGain;
    const double eirp = erp + kDipoleGain;
    const auto reference_power = [&](float margin) {
        return outside_table ? 0.0f : static_cast<float>(erp + margin);
    };

    if (!line_mode) {
        out.info[kNoRxHeight] = !in.h_rx;
        out.info[kRxHeightDiffers] = in.h_rx && *in.h_rx != kGroundHeight;
        const double rx_antenna = in.h_rx.value_or(kGroundHeight) + in.rx_hant;
        out.d_txrx = distance_km(in.tx, in.rx);
        if (out.d_txrx > 1000.0) {
            Outcome failed;
            failed.error = kDistanceTooLong;
            failed.d_txrx = out.d_txrx;
            return failed;
        }
        if (in.dsea && *in.dsea > out.d_txrx) out.info[kSeaLongerThanPath] = true;
        const double ground = out.d_txrx < kSamePlaceKm ? 0 : out.d_txrx - in.tx_sa - in.rx_sa;
        out.fs = field_strength(eirp, ground, tx_antenna - rx_antenna, out);
        if (!out.info[kDistanceZero]) out.fs -= static_cast<float>(in.dp_l);
        out.protm = out.permfs - out.fs;
        out.prt = reference_power(out.protm);
        return out;
    }

    const BorderLine line =
        read_border_line(record.field(place::BORDER_PATH), record.field(place::C_TO));
    if (line.fault != LineFault::none) {
        Outcome failed;
        failed.info[kLineFileWrong] = true;
        failed.error = line.fault == LineFault::not_available ? kLineNotAvailable
                       : line.fault == LineFault::wrong_data  ? kLineData
                                                              : kLineCoordinates;
        return failed;
    }
    // Over flat ground, with an antenna that radiates equally in every
    // direction, the highest field strength on the line is at the point
    // nearest to Tx.
    Position nearest = line.points.front();
    double nearest_km = distance_km(in.tx, nearest);
    for (std::size_t i = 1; i < line.points.size(); ++i) {
        const Position p = nearest_on_arc(in.tx, line.points[i - 1], line.points[i]);
        const double d = distance_km(in.tx, p);
        if (d < nearest_km) {
            nearest = p;
            nearest_km = d;
        }
    }

    double beyond = 0;
    if (b_dist > 0) {
        beyond = b_dist;
    } else if (b_dist < 0) {
        if (in.i_mcr) {
            beyond = *in.i_mcr;
            out.info[kInputCrossBorderRange] = true;
        } else {
            beyond = outside_table ? 0.0 : kDefaultCrossBorderRange;
        }
    }
    if (nearest_km < kSamePlaceKm) {
        // Tx is on the line itself, so there is no direction to look beyond it.
        out.line_point = in.tx;
        out.fs_line = field_strength(eirp, 0, 0, out);
    } else {
        out.bordir = bearing_degrees(in.tx, nearest);
        out.bordis = nearest_km + beyond;
        if (out.bordis > 1000.0) {
            Outcome failed;
            failed.error = kDistanceTooLong;
            return failed;
        }
        out.line_point = beyond > 0 ? destination(in.tx, out.bordir, out.bordis) : nearest;
        out.fs_line =
            field_strength(eirp, out.bordis - in.tx_sa,
                           tx_antenna - (kGroundHeight + line_receiver_height(cmode)), out);
    }
    out.protm = out.permfs - out.fs_line;
    out.prt = reference_power(out.protm);
    return out;
}

}  // namespace stand_in
