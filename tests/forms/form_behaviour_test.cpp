// What both front ends do alike, on the program's own tables: Tab and
// Shift+Tab, the arrow keys among the option buttons, where a form opens,
// the looks' colours, the keyboard around a message, the whole value of a
// cut result box and the one timer.
#include "form_behaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fsf::forms {
namespace {

std::size_t at(const FormLayout& f, const std::string& name) {
    for (std::size_t i = 0; i < f.controls.size(); ++i) {
        if (f.controls[i].name() == name) return i;
    }
    ADD_FAILURE() << "no control " << name;
    return 0;
}

std::string name_at(const FormLayout& f, std::optional<std::size_t> i) {
    return i ? std::string(f.controls[*i].name()) : std::string("(none)");
}

TEST(FormBehaviour, TabAndShiftTabFollowTheTablesOrderRoundAtEitherEnd) {
    const FormLayout& in_2 = form_layout(FormId::In_2);
    struct Case {
        const char* from;  // empty: no control of the order has the keyboard
        bool forward;
        const char* refused;  // a control hidden or disabled, or empty
        const char* to;
    };
    const Case cases[] = {
        {"LONG_D", true, "", "E_W"},
        {"E_W", false, "", "LONG_D"},
        {"PB_Exit", true, "", "LONG_D"},
        {"LONG_D", false, "", "PB_Exit"},
        {"", true, "", "LONG_D"},
        {"", false, "", "PB_Exit"},
        {"LONG_D", true, "E_W", "LONG_M"},
        {"LONG_M", false, "E_W", "LONG_D"},
        {"TX_SA", true, "PB_Continue", "PB_Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.forward ? " Tab" : " Shift+Tab"));
        const std::string refused = c.refused;
        const auto from = *c.from ? std::optional<std::size_t>(at(in_2, c.from)) : std::nullopt;
        const auto to = tab_step(in_2, from, c.forward,
                                 [&](std::size_t i) { return in_2.controls[i].name() != refused; });
        EXPECT_EQ(name_at(in_2, to), c.to);
    }
    // On the mode form the option buttons are stops of their own, the
    // table's order and not the screen's: Option16, Option18, Option17.
    const FormLayout& in_1 = form_layout(FormId::In_1);
    EXPECT_EQ(name_at(in_1, tab_step(in_1, at(in_1, "Option16"), true, {})), "Option18");
    EXPECT_EQ(name_at(in_1, tab_step(in_1, at(in_1, "Option18"), true, {})), "Option17");
    EXPECT_EQ(name_at(in_1, tab_step(in_1, at(in_1, "Option17"), true, {})), "PB_CONTINUE");
    // Nothing to go to: none usable, or a form without a Tab order.
    EXPECT_EQ(tab_step(in_2, at(in_2, "LONG_D"), true, [](std::size_t) { return false; }),
              std::nullopt);
    EXPECT_EQ(tab_step(form_layout(FormId::Wait), std::nullopt, true, {}), std::nullopt);
}

TEST(FormBehaviour, TheArrowsMoveAmongTheOptionButtonsInTheirOrderOnTheScreen) {
    const FormLayout& in_1 = form_layout(FormId::In_1);
    struct Case {
        const char* from;
        Arrow arrow;
        const char* to;
    };
    // Option18 (mode 9) stands at the top, Option17 (mode -8) at the bottom.
    const Case cases[] = {
        {"Option18", Arrow::Down, "Option1"}, {"Option18", Arrow::Right, "Option1"},
        {"Option1", Arrow::Up, "Option18"},   {"Option1", Arrow::Left, "Option18"},
        {"Option18", Arrow::Up, "Option17"},  {"Option17", Arrow::Down, "Option18"},
        {"Option9", Arrow::Down, "Option10"}, {"PB_EXIT", Arrow::Down, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(name_at(in_1, arrow_step(in_1, at(in_1, c.from), c.arrow)), c.to);
    }
    // A form without option buttons leaves every arrow to its controls.
    const FormLayout& in_2 = form_layout(FormId::In_2);
    EXPECT_EQ(arrow_step(in_2, at(in_2, "LONG_D"), Arrow::Down), std::nullopt);
}

TEST(FormBehaviour, AFormOpensCentredOnTheFreeAreaOrAtItsTopLeftCorner) {
    const PixelRect free_area{10, 20, 800, 600};
    EXPECT_EQ(placement(free_area, 400, 200), (PixelPoint{210, 220}));
    EXPECT_EQ(placement(free_area, 800, 600), (PixelPoint{10, 20}));
    EXPECT_EQ(placement(free_area, 401, 201), (PixelPoint{209, 219}));
    EXPECT_EQ(placement(free_area, 801, 100), (PixelPoint{10, 20}));
    EXPECT_EQ(placement(free_area, 100, 601), (PixelPoint{10, 20}));
}

TEST(FormBehaviour, EachLookHasItsColours) {
    struct Case {
        Look look;
        std::optional<Rgb> text;
        Ground ground;
    };
    const Case cases[] = {
        {Look::Plain, std::nullopt, Ground::Own},
        {Look::Value, kValueBlue, Ground::Own},
        {Look::ValueRight, kValueBlue, Ground::Own},
        {Look::VersionValue, kValueBlue, Ground::LightGrey},
        {Look::ResultBox, kValueBlue, Ground::MenuBar},
        {Look::ResultBoxRight, kValueBlue, Ground::MenuBar},
        {Look::ResultBoxScrollBar, kValueBlue, Ground::ScrollBar},
        {Look::Alarm, kAlarmRed, Ground::Own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.look));
        const LookColours colours = look_colours(c.look);
        EXPECT_EQ(colours.text, c.text);
        EXPECT_EQ(colours.ground, c.ground);
    }
}

TEST(FormBehaviour, AMessageGivesTheKeyboardBackToTheFormItInterrupted) {
    // Forms by number, as a front end's handles: 2 for In_2, 4 for In_4, 0
    // for none.
    KeyboardReturn<int> keyboard;
    std::vector<int> on_screen = {2, 4};
    auto visible = [&](int f) {
        return std::find(on_screen.begin(), on_screen.end(), f) != on_screen.end();
    };
    EXPECT_EQ(keyboard.interrupted(0), 0);
    EXPECT_EQ(keyboard.back(visible), 0);
    EXPECT_EQ(keyboard.interrupted(2), 2);
    EXPECT_EQ(keyboard.back(visible), 2);
    // The second message of one check finds no form active: still In_2's.
    EXPECT_EQ(keyboard.interrupted(0), 2);
    EXPECT_EQ(keyboard.back(visible), 2);
    EXPECT_EQ(keyboard.interrupted(4), 4);
    // A form that went from the screen meanwhile gets nothing.
    on_screen = {2};
    EXPECT_EQ(keyboard.back(visible), 0);
}

// Messages and dialogs as both front ends show them: owned by the form they
// interrupt and handing the keyboard back to it after OK. Forms by number as
// above: 2 for In_2, 4 for In_4, 0 for none.
TEST(FormBehaviour, AroundAMessageTheKeyboardGoesBackToItsFormWhileThatIsOnTheScreen) {
    struct Case {
        const char* what;
        std::vector<int> active;            // the active form at each message
        std::vector<int> hidden_meanwhile;  // a form that leaves the screen during the message
        std::vector<int> owners;            // the owner each message was shown with
        std::vector<int> given_back;        // the forms the keyboard went back to
    };
    const Case cases[] = {
        {"one message of In_2", {2}, {0}, {2}, {2}},
        {"two messages of one check", {2, 0}, {0, 0}, {2, 2}, {2, 2}},
        {"no form active at all", {0}, {0}, {0}, {}},
        {"a form that goes during the message", {4}, {4}, {4}, {}},
        {"the next message's form after one that went", {4, 2}, {4, 0}, {4, 2}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardReturn<int> keyboard;
        std::vector<int> on_screen = {2, 4};
        auto visible = [&](int f) {
            return std::find(on_screen.begin(), on_screen.end(), f) != on_screen.end();
        };
        std::vector<int> owners, given_back;
        for (std::size_t i = 0; i < c.active.size(); ++i) {
            keyboard.around(
                c.active[i], visible,
                [&](int owner) {
                    owners.push_back(owner);
                    std::erase(on_screen, c.hidden_meanwhile[i]);
                },
                [&](int form) { given_back.push_back(form); });
        }
        EXPECT_EQ(owners, c.owners);
        EXPECT_EQ(given_back, c.given_back);
    }
}

// A result box drawn cut short shows its whole value while it has the
// keyboard; every other control keeps what it shows.
TEST(FormBehaviour, ACutResultBoxShowsItsWholeValueWhileItHasTheKeyboard) {
    const FormLayout& output_p = form_layout(FormId::Output_P);
    FormValues values(output_p);
    const std::size_t tx_n = at(output_p, "TX_N_TXT");
    const std::size_t d = at(output_p, "D_TXT");
    // Never written: nothing to show, nothing to redraw.
    EXPECT_EQ(values.keyboard_came(tx_n), nullptr);
    EXPECT_FALSE(values.keyboard_left(tx_n));
    EXPECT_EQ(values.text(ControlId::TX_N_TXT), "");

    values.write(tx_n, "016E2200 48N1000 016E2200 48N1000");
    values.drawn(tx_n, true);
    values.write(d, "12.5");
    values.drawn(d, false);
    ASSERT_NE(values.keyboard_came(tx_n), nullptr);
    EXPECT_EQ(*values.keyboard_came(tx_n), "016E2200 48N1000 016E2200 48N1000");
    EXPECT_TRUE(values.keyboard_left(tx_n));
    EXPECT_EQ(values.keyboard_came(d), nullptr);
    EXPECT_FALSE(values.keyboard_left(d));
    EXPECT_EQ(values.text(ControlId::D_TXT), "12.5");
    // Written anew and now fitting whole: nothing more to show.
    values.write(tx_n, "016E2200");
    values.drawn(tx_n, false);
    EXPECT_EQ(values.keyboard_came(tx_n), nullptr);
    EXPECT_EQ(values.text(ControlId::TX_N_TXT), "016E2200");
    // A control that Output_P lacks has no value.
    EXPECT_EQ(values.text(ControlId::LAT_D), "");
}

TEST(FormBehaviour, TheTimerFiresOnceAndMayBeArmedAnewFromItsTick) {
    OneShot timer;
    std::vector<std::string> ran;
    timer.fire();
    EXPECT_TRUE(ran.empty());
    // Armed twice before it comes due: the second tick, once.
    timer.arm([&] { ran.push_back("first"); });
    timer.arm([&] { ran.push_back("second"); });
    EXPECT_TRUE(timer.armed());
    timer.fire();
    timer.fire();
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EXPECT_FALSE(timer.armed());
    // A tick that arms the timer again leaves it armed for the next one.
    ran.clear();
    timer.arm([&] {
        ran.push_back("outer");
        timer.arm([&] { ran.push_back("inner"); });
    });
    timer.fire();
    EXPECT_TRUE(timer.armed());
    timer.fire();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace
}  // namespace fsf::forms
