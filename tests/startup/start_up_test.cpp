/*
 * Runs start_up_load on a case whose values were first moved off their defaults, so that a value
 * it fails to reset shows up. Each test writes the drive or path file it needs, if any, into a
 * scratch directory, and gives the boxes the same case and message recorder as the load, because a
 * box's check works on both. Two tests look at the case, the box writes and the messages
 * afterwards; the third copies the case in the middle of the load to pin down the order of its
 * steps.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data_directories.h"
#include "startup.h"
#include "startup_test_support.h"

namespace fsf {
namespace {

using test::BoxWrite;
using test::path63;

// Every value away from its start-up default, as a case that start-up must
// put right.
void spoil(CalculationCase& c) {
    c.CMODE = 5;
    c.D_YN = 1;
    c.B_DIST = 9;
    c.PAR4 = 2.5;
    // Filled to the field's full width, so a reset that replaced just part of the text would leave
    // some X behind.
    for (const FieldDefinition& d : field_definitions()) c.set(d.field, std::string(d.width, 'X'));
}

TEST(StartUpLoad, PutsTheCaseIntoItsStartStateAndWritesOnlyTheDeygoutBox) {
    test::ProgramDirectory dir;
    dir.write(kDriveFileName, "D\r\n");
    CalculationCase c;
    spoil(c);
    RecordingMessages messages;
    test::TestForms forms(c, messages);

    start_up_load(c, forms, dir.path(), messages);

    EXPECT_EQ(c.CMODE, 0);
    EXPECT_EQ(c.D_YN, 0);
    EXPECT_EQ(c.B_DIST, 0);
    EXPECT_EQ(c.PAR4, 0.1);
    CalculationCase defaults;
    for (const FieldDefinition& d : field_definitions()) {
        // The drive file moves these three to D, away from the defaults of a fresh case; they are
        // checked on their own below.
        if (d.field == Field::TOPO_PATH || d.field == Field::BORDER_PATH ||
            d.field == Field::MORPHO_PATH) {
            continue;
        }
        EXPECT_EQ(c.get(d.field), defaults.get(d.field)) << d.name;
    }
    EXPECT_EQ(c.get(Field::TOPO_PATH), path63("D:\\TOPO"));
    EXPECT_EQ(c.get(Field::BORDER_PATH), path63("D:\\BORDER"));
    EXPECT_EQ(c.get(Field::MORPHO_PATH), path63("D:\\MORPHO"));
    // Comparing the whole list also rules out a second write and a write into another box. The box
    // ends up showing "Y" while the case's D_YN is 0, as checked above.
    EXPECT_EQ(forms.writes, (std::vector<BoxWrite>{{DataForm::In_4, "D_YN", "Y"}}));
    EXPECT_EQ(forms.text(DataForm::In_4, "D_YN"), "Y");
    EXPECT_TRUE(messages.texts.empty());
}

TEST(StartUpLoad, TheDataDirectoryMessagesComeLast) {
    struct Row {
        std::string what;
        std::optional<std::string> path_dat;
        std::vector<std::string> messages;
    };
    // The third line of the second file is X where a MORPHO entry would stand: one message
    // follows, and MORPHO stays at C:\MORPHO.
    const std::vector<Row> rows{
        {"no file", std::nullopt, {std::string(kNoDirectoryFile)}},
        {"PATH.DAT without MORPHO",
         "TOPO=D:\\T\r\nBORDER=D:\\B\r\nX\r\n",
         {std::string(kMorphoEntryMissing)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        if (row.path_dat) dir.write(kPathFileName, *row.path_dat);
        CalculationCase c;
        spoil(c);
        RecordingMessages messages;
        test::TestForms forms(c, messages);
        start_up_load(c, forms, dir.path(), messages);
        EXPECT_EQ(messages.texts, row.messages);
        // The paths were set to their defaults before the step: a path that
        // the files do not give is the default on drive C.
        EXPECT_EQ(c.get(Field::MORPHO_PATH), path63("C:\\MORPHO"));
    }
}

// What the case holds at the moment "Y" is written into the Deygout box:
// the scalars and the fields of the transmitter and line-data boxes are
// already at their defaults, those of the receiver form and the paths not yet.
TEST(StartUpLoad, WritesTheDeygoutBoxBetweenTheFormsDefaults) {
    test::ProgramDirectory dir;
    dir.write(kDriveFileName, "D");
    CalculationCase c;
    spoil(c);
    RecordingMessages messages;

    struct Seen {
        // A copy, not a reference: the load goes on changing the case after this moment.
        CalculationCase at_write;
        std::size_t messages_before = 0;
        int writes = 0;
    } seen;
    class Forms : public FormBoxes {
      public:
        Forms(CalculationCase& c, RecordingMessages& m, Seen& seen) : c_(c), m_(m), seen_(seen) {
            d_yn_.set_check(box_check(DataForm::In_4, ControlId::D_YN, c, m));
        }
        Box& box(DataForm form, ControlId id) override {
            EXPECT_EQ(form, DataForm::In_4);
            EXPECT_EQ(id, ControlId::D_YN);
            // Taken when the load asks for the box, which comes before it can set the text, so the
            // copy shows the case just ahead of the write and of the box's check.
            seen_.at_write = c_;
            seen_.messages_before = m_.texts.size();
            ++seen_.writes;
            return d_yn_;
        }
        MemoryBox d_yn_;

      private:
        CalculationCase& c_;
        RecordingMessages& m_;
        Seen& seen_;
    } forms(c, messages, seen);

    start_up_load(c, forms, dir.path(), messages);

    // Must stop the test on failure: had the box not been asked for, at_write would still be a
    // fresh case and the comparisons with the defaults would pass without proving anything.
    ASSERT_EQ(seen.writes, 1);
    const CalculationCase defaults;
    const CalculationCase& w = seen.at_write;
    EXPECT_EQ(w.CMODE, 0);
    EXPECT_EQ(w.B_DIST, 0);
    EXPECT_EQ(w.PAR4, 0.1);
    EXPECT_EQ(w.D_YN, 0);
    for (Field f : {Field::TX_COORD, Field::H_TX, Field::TX_P, Field::TX_SA, Field::C_TO,
                    Field::C_FR, Field::I_MCR, Field::I_PFS}) {
        EXPECT_EQ(w.get(f), defaults.get(f)) << definition(f).name << " before the Deygout box";
    }
    for (Field f :
         {Field::RX_COORD, Field::H_RX, Field::RX_F, Field::DP_L, Field::I_CFD, Field::TOPO_PATH}) {
        // Differing from the default means the X filling of spoil is still there, so the load had
        // not yet reached these fields. RX_F is looked at again at the end to show that its reset
        // does follow.
        EXPECT_NE(w.get(f), defaults.get(f)) << definition(f).name << " after the Deygout box";
    }
    EXPECT_EQ(seen.messages_before, 0u);
    EXPECT_EQ(forms.d_yn_.text(), "Y");
    EXPECT_EQ(c.get(Field::RX_F), defaults.get(Field::RX_F));
}

}  // namespace
}  // namespace fsf
