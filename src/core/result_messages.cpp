/*
 * Looks up the texts for two kinds of numeric code and writes them into a string the caller owns.
 * Error values are sparse, so Error_Message searches a table of pairs, with one range of values
 * handled separately. Information codes are consecutive, so Info_Message uses the code as an
 * index. The two treat an unknown code differently: Error_Message leaves the caller's string as it
 * was, while Info_Message overwrites it with a single space.
 */
#include "result_messages.h"

#include <array>
#include <string_view>
#include <utility>

namespace Interface_to_ZIVIZ_O6_DLL {

namespace {

// The texts are Latin-1; "\xB5" is the micro sign.
constexpr std::pair<std::int32_t, std::string_view> kErrorTexts[] = {
    {0, " "},
    {36, "Error in terrain data (data is missing)."},
    {1000, "The distance is greater than 1000 km. Calculation is not possible!"},
    {1002, "Error in input value 'transmitter or receiver height above sea level'."},
    {1003, "Error in input value 'depolarization loss'."},
    {1004, "Error in input value 'correction factor according frequency difference'."},
    {1005, "Error in antenna height (transmitter or receiver)."},
    {1006, "Error in elevation of transmitter antenna."},
    {1007, "Error in antennatype of transmitter or receiver (horizontal or vertival)."},
    {1008, "Error in azimuth of transmitter antenna."},
    {1009, "Error in type (E or I) of transmitter antenna."},
    {1010, "Error in power."},
    {1011, "Error in service area of transmitter."},
    {1013, "Channel spacing outside definition range of tables (receiver)."},
    {1014, "Channel spacing outside definition range of tables (transmitter)."},
    {1015, "Error in azimuth of receiver antenna."},
    {1016, "Error in elevation of receiver antenna."},
    {1017, "Error in Rx antenna type (E / I)."},
    {1018, "Error in Rx antenna gain."},
    {1019, "Error in input value 'permissible field strength'."},
    {1021, "Error in geographical coordinates (transmitter or receiver)."},
    {1022, "Error in transmitter frequency."},
    {1023, "Error in receiver frequency."},
    {1024, "No valid mode of calculation 'CMODE'."},
    {1025, "Error in ditance to the border line."},
    {1026, "Selected (border-) line data is not available."},
    {1027, "Error in (border-) line data."},
    {1028, "Error in (border-) line co-ordinates."},
    {1029, "Error in input value 'distance over sea'."},
    {1031, "Error in input value 'maximum crossborder range'."},
    {1032, "Error in service area of Rx."},
    {3000, "Error in interface data (INTSTR too short)."},
};

// Stands outside the table because it serves the whole range 37 to 999 rather than one value; 36
// and 1000 have entries of their own.
constexpr std::string_view kTerrainHeightError =
    "Error in terraindata (the height of a point cannot be determined).";

// The position in this array is the information code, so an entry must not be moved or removed:
// the single space at 25 keeps the texts of 26 and 27 in place, and the empty entry 0 makes code 1
// the second element. Neighbouring literals without a comma form one text, so a lost comma would
// join two messages and shift those after them. In "dB\xB5V/m" the hex escape ends at the V, which
// is not a hex digit.
constexpr std::array<std::string_view, 28> kInfoTexts = {
    "",
    "No height of the transmitter site is given. The height is taken from the terrain database.",
    "The height of the transmitter site differs from the height of the terrain database.",
    "No height of the receiver site is given. The height is taken from the terrain database.",
    "The height of the receiver site differs from the height of the terrain database.",
    "Free space field strength is used, because the distance is less than 1 km.",
    "Free space field strength is used, because the 1st Fresnel zone is free.",
    "Only one obstacle. The Deygout methode is used.",
    "More than two obstacles. The ITU-R methode is used.",
    "Second obstacle between M1 and Rx.",
    "Second obstacle between Tx and M1.",
    "1st obstacle too close to Rx. The second obstacle is not calculated.",
    "1st obstacle too close to Tx. The second obstacle is not calculated.",
    "Two obstacles. The Deygout methode is used.",
    "The height of the transmitter site differs more than 10% from the height of the terrain "
    "database. The calculated field strength my be (extremly) wrong!",
    "The height of the receover site differs more than 10% from the height of the terrain "
    "database. The calculated field strength my be (extremly) wrong!",
    "The distance over sea is greater than the total distance. The total distance is used!",
    "The ITU-R methode is used because Deygout is switched off.",
    "The Tx frequency is outside the definition range of table in Annex 1. The max. CBR, the "
    "perm. field strength and the ERP of the reference Tx are set to 0!",
    "The File 'BORDER.XXX' in the BORDER directory is missing or the content is wrong!",
    "The distance between Tx and Rx is 0 or there is an overlapping of service areas. The field "
    "strength is set to 999.9 dB\xB5V/m!",
    "The input value for the permissible field strength is used.",
    "The input value for the correction factor according frequency difference is used.",
    "The frequency difference is outside the definition range. 82 dB is used.",
    "The input value for the maximum crossborder range is used.",
    " ",
    "Tx antennatype = '999XX99'. Calculations not possible.",
    "Rx antennatype = '999XX99'. Calculations not possible.",
};

}  // namespace

// Because an unknown value such as 1001 leaves `text` alone, the caller's earlier contents remain
// visible after the call. A caller that wants no leftover must pass an empty string. Value 0 does
// have an entry, a single space, so it replaces an earlier message.
void Error_Message(std::int32_t code, std::string& text) {
    // The table holds no value from 37 to 999, so this test takes nothing away from it. A new text
    // for one value in the range would have to be checked before this line.
    if (code >= 37 && code <= 999) {
        text = kTerrainHeightError;
        return;
    }
    for (const auto& [value, message] : kErrorTexts) {
        if (value == code) {
            text = message;
            return;
        }
    }
}

void Info_Message(std::int32_t code, std::string& text) {
    // Set first, so that a code rejected by the range check below still replaces whatever the
    // string held.
    text = " ";
    // The range is tested before the cast, since a negative code would turn into a huge index; 27
    // is the last index of the 28 entries.
    if (code >= 1 && code <= 27) text = kInfoTexts[static_cast<std::size_t>(code)];
}

}  // namespace Interface_to_ZIVIZ_O6_DLL
