/*
 * Checks the two decoders that turn the calculation library's numeric codes into the sentences a
 * result form shows. Both take a code and a string to write into, so one table can drive them
 * through a common function pointer type. They differ on a code without a text of its own: the
 * error decoder leaves the string as it was, while the information decoder writes a single blank
 * over it. A caller that reuses a string therefore keeps the old error text unless it clears the
 * string first.
 */
#include "result_messages.h"

#include <gtest/gtest.h>

namespace {

using Interface_to_ZIVIZ_O6_DLL::Error_Message;
using Interface_to_ZIVIZ_O6_DLL::Info_Message;

using Decoder = void (*)(std::int32_t, std::string&);
// Naming the decoders through one pointer type lets a row hold either of them, and lets the
// failure message tell which table a code belongs to. Both functions must keep this exact
// signature for that to compile.
const Decoder kError = Error_Message;
const Decoder kInfo = Info_Message;

// Every text of both decoders as a result form must show it, the pieces of a
// joined text written one after the other. Each decoder writes over a text
// that held something else.
TEST(ResultMessages, EveryTextAsShown) {
    struct Row {
        Decoder decode;
        std::int32_t code;
        std::string text;
    };
    // The texts are compared character for character, spelling and blanks included, so a change to
    // a decoder's text needs the same change here. Some codes share a text: 37, 500 and 999 sample
    // one range of error values, with 36 just below it and 1000 just above it each having their
    // own. Error value 0 and the information codes 0, 25, 28 and -5 give one blank, not an empty
    // string.
    const Row rows[] = {
        {kError, 0, " "},
        {kError, 36, "Error in terrain data (data is missing)."},
        {kError, 37,
         "Error in terraindata"
         " (the height of a point cannot be determined)."},
        {kError, 500,
         "Error in terraindata"
         " (the height of a point cannot be determined)."},
        {kError, 999,
         "Error in terraindata"
         " (the height of a point cannot be determined)."},
        {kError, 1000, "The distance is greater than 1000 km. Calculation is not possible!"},
        {kError, 1002, "Error in input value 'transmitter or receiver height above sea level'."},
        {kError, 1003, "Error in input value 'depolarization loss'."},
        {kError, 1004, "Error in input value 'correction factor according frequency difference'."},
        {kError, 1005, "Error in antenna height (transmitter or receiver)."},
        {kError, 1006, "Error in elevation of transmitter antenna."},
        {kError, 1007, "Error in antennatype of transmitter or receiver (horizontal or vertival)."},
        {kError, 1008, "Error in azimuth of transmitter antenna."},
        {kError, 1009, "Error in type (E or I) of transmitter antenna."},
        {kError, 1010, "Error in power."},
        {kError, 1011, "Error in service area of transmitter."},
        {kError, 1013, "Channel spacing outside definition range of tables (receiver)."},
        {kError, 1014, "Channel spacing outside definition range of tables (transmitter)."},
        {kError, 1015, "Error in azimuth of receiver antenna."},
        {kError, 1016, "Error in elevation of receiver antenna."},
        {kError, 1017, "Error in Rx antenna type (E / I)."},
        {kError, 1018, "Error in Rx antenna gain."},
        {kError, 1019, "Error in input value 'permissible field strength'."},
        {kError, 1021, "Error in geographical coordinates (transmitter or receiver)."},
        {kError, 1022, "Error in transmitter frequency."},
        {kError, 1023, "Error in receiver frequency."},
        {kError, 1024, "No valid mode of calculation 'CMODE'."},
        {kError, 1025, "Error in ditance to the border line."},
        {kError, 1026, "Selected (border-) line data is not available."},
        {kError, 1027, "Error in (border-) line data."},
        {kError, 1028, "Error in (border-) line co-ordinates."},
        {kError, 1029, "Error in input value 'distance over sea'."},
        {kError, 1031, "Error in input value 'maximum crossborder range'."},
        {kError, 1032, "Error in service area of Rx."},
        {kError, 3000, "Error in interface data (INTSTR too short)."},
        {kInfo, 1,
         "No height of the transmitter site is given."
         " The height is taken from the terrain database."},
        {kInfo, 2,
         "The height of the transmitter site differs"
         " from the height of the terrain database."},
        {kInfo, 3,
         "No height of the receiver site is given."
         " The height is taken from the terrain database."},
        {kInfo, 4,
         "The height of the receiver site differs"
         " from the height of the terrain database."},
        {kInfo, 5,
         "Free space field strength is used, because the"
         " distance is less than 1 km."},
        {kInfo, 6,
         "Free space field strength is used, because the"
         " 1st Fresnel zone is free."},
        {kInfo, 7, "Only one obstacle. The Deygout methode is used."},
        {kInfo, 8, "More than two obstacles. The ITU-R methode is used."},
        {kInfo, 9, "Second obstacle between M1 and Rx."},
        {kInfo, 10, "Second obstacle between Tx and M1."},
        {kInfo, 11,
         "1st obstacle too close to Rx. The second obstacle"
         " is not calculated."},
        {kInfo, 12,
         "1st obstacle too close to Tx. The second obstacle"
         " is not calculated."},
        {kInfo, 13, "Two obstacles. The Deygout methode is used."},
        {kInfo, 14,
         "The height of the transmitter site differs"
         " more than 10% from the height of the terrain database."
         " The calculated field strength my be (extremly) wrong!"},
        {kInfo, 15,
         "The height of the receover site differs"
         " more than 10% from the height of the terrain database."
         " The calculated field strength my be (extremly) wrong!"},
        {kInfo, 16,
         "The distance over sea is greater than the total"
         " distance. The total distance is used!"},
        {kInfo, 17, "The ITU-R methode is used because Deygout is switched off."},
        {kInfo, 18,
         "The Tx frequency is outside the definition range"
         " of table in Annex 1. The max. CBR, the perm. field strength and"
         " the ERP of the reference Tx are set to 0!"},
        {kInfo, 19,
         "The File 'BORDER.XXX' in the BORDER directory is missing"
         " or the content is wrong!"},
        {kInfo, 20,
         "The distance between Tx and Rx is 0 or there is an"
         " overlapping of service areas. The field strength is set to"
         " 999.9 dB\xB5V/m!"},
        {kInfo, 21, "The input value for the permissible field strength is used."},
        {kInfo, 22,
         "The input value for the correction factor according frequency difference is used."},
        {kInfo, 23, "The frequency difference is outside the definition range. 82 dB is used."},
        {kInfo, 24, "The input value for the maximum crossborder range is used."},
        {kInfo, 25, " "},
        {kInfo, 26, "Tx antennatype = '999XX99'. Calculations not possible."},
        {kInfo, 27, "Rx antennatype = '999XX99'. Calculations not possible."},
        {kInfo, 0, " "},
        {kInfo, 28, " "},
        {kInfo, -5, " "},
    };
    for (const Row& row : rows) {
        // The string starts filled so that a decoder which appends, or which writes nothing, fails
        // the row. With an empty start, appending would go unnoticed.
        std::string t = "previous";
        row.decode(row.code, t);
        // The code alone would be ambiguous in a failure, since 0 appears in the table for both
        // decoders.
        EXPECT_EQ(t, row.text) << (row.decode == kError ? "error value " : "information code ")
                               << row.code;
    }
}

// Counterpart to the blank that Info_Message writes for codes such as 28: here the string must
// come back exactly as it went in.
TEST(ErrorMessage, ValuesWithoutTextLeaveTheTextAlone) {
    // The values sit at the edges and in the gaps of the table above: 35 lies just below 36, 1001,
    // 1012, 1020 and 1030 are gaps between codes with texts, 1033 follows the last of that group,
    // and 2999 and 3001 enclose 3000. The two extremes of the 32-bit range show that no code is
    // taken as an index without a check.
    for (int code : {35, 1, 1001, 1012, 1020, 1030, 1033, 2999, 3001, -1, INT32_MIN, INT32_MAX}) {
        // Two starting states are needed. The empty string shows that nothing is added, not even a
        // blank; the filled one shows that nothing is cleared.
        std::string empty;
        Error_Message(code, empty);
        EXPECT_EQ(empty, "") << code;
        std::string filled = "Error in power.";
        Error_Message(code, filled);
        EXPECT_EQ(filled, "Error in power.") << code;
    }
}

TEST(InfoMessage, TwentyEndsInTheMicroSign) {
    std::string t;
    Info_Message(20, t);
    // The micro sign is the single byte B5, as in Latin-1; the two bytes C2 B5 of UTF-8 would fail
    // here. The escape ends by itself before V, which is not a hexadecimal digit.
    const std::string tail = " 999.9 dB\xB5V/m!";
    // Stops the test if the text is shorter than the 14 characters of the tail. The unsigned
    // subtraction below would otherwise wrap to a huge position and substr would throw.
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
    // Exactly the first 50 characters, up to and including "an", so a text that kept only its
    // ending would not pass.
    EXPECT_EQ(t.substr(0, 50), "The distance between Tx and Rx is 0 or there is an");
}

}  // namespace
