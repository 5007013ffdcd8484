#include "result_messages.h"

#include <gtest/gtest.h>

namespace {

using Interface_to_ZIVIZ_O6_DLL::Error_Message;
using Interface_to_ZIVIZ_O6_DLL::Info_Message;

TEST(ErrorMessage, EveryListedValue) {
    const std::pair<int, std::string> rows[] = {
        {0, " "},
        {36, "Error in terrain data (data is missing)."},
        {37, "Error in terraindata (the height of a point cannot be determined)."},
        {500, "Error in terraindata (the height of a point cannot be determined)."},
        {999, "Error in terraindata (the height of a point cannot be determined)."},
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
    for (const auto& [code, text] : rows) {
        std::string t = "previous";
        Error_Message(code, t);
        EXPECT_EQ(t, text) << code;
    }
}

TEST(ErrorMessage, ValuesWithoutTextLeaveTheTextAlone) {
    for (int code : {35, 1, 1001, 1012, 1020, 1030, 1033, 2999, 3001, -1, INT32_MIN, INT32_MAX}) {
        std::string empty;
        Error_Message(code, empty);
        EXPECT_EQ(empty, "") << code;
        std::string filled = "Error in power.";
        Error_Message(code, filled);
        EXPECT_EQ(filled, "Error in power.") << code;
    }
}

TEST(InfoMessage, CodesOneToTwentySeven) {
    const std::pair<int, std::string> rows[] = {
        {1, "No height of the transmitter site is given. The height is taken from the terrain "
            "database."},
        {5, "Free space field strength is used, because the distance is less than 1 km."},
        {14, "The height of the transmitter site differs more than 10% from the height of the "
             "terrain database. The calculated field strength my be (extremly) wrong!"},
        {15, "The height of the receover site differs more than 10% from the height of the "
             "terrain database. The calculated field strength my be (extremly) wrong!"},
        {18, "The Tx frequency is outside the definition range of table in Annex 1. The max. "
             "CBR, the perm. field strength and the ERP of the reference Tx are set to 0!"},
        {19, "The File 'BORDER.XXX' in the BORDER directory is missing or the content is "
             "wrong!"},
        {24, "The input value for the maximum crossborder range is used."},
        {26, "Tx antennatype = '999XX99'. Calculations not possible."},
        {27, "Rx antennatype = '999XX99'. Calculations not possible."},
        {25, " "},
        {0, " "},
        {28, " "},
        {-5, " "},
    };
    for (const auto& [code, text] : rows) {
        std::string t = "previous";
        Info_Message(code, t);
        EXPECT_EQ(t, text) << code;
    }
    for (int code = 1; code <= 27; ++code) {
        std::string t;
        Info_Message(code, t);
        EXPECT_FALSE(t.empty()) << code;
        if (code != 25) {
            EXPECT_GT(t.size(), 10u) << code;
        }
    }
}

TEST(InfoMessage, TwentyEndsInTheMicroSign) {
    std::string t;
    Info_Message(20, t);
    const std::string tail = " 999.9 dB\xB5V/m!";
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
    EXPECT_EQ(t.substr(0, 50), "The distance between Tx and Rx is 0 or there is an");
}

}  // namespace
