/*
 * Builds the fixed descriptions of the program's seven windows: each control's kind, id, caption,
 * place and look, the label that names it, the Tab order and the control that has the keyboard
 * first. Each make_ function fills a Table row by row, adding a label before the box that takes
 * its index, and ends with done(), which hands the layout out. form_layout() runs the seven
 * builders at its first call and afterwards returns references into the same array, which
 * form_name() reads too. Places and sizes are in twips, 1440 to the inch; twips_to_pixels()
 * converts them for a given resolution.
 */
#include "form_layouts.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace fsf::forms {

namespace {

// The micro sign of "dBµV/m" in the program's 8-bit character set.
#define MU "\xB5"
// The micro sign is one byte here, so the unit is six characters and six bytes long. Saved as
// UTF-8 in the literal it would take two bytes and no longer match a count of one byte per
// character.
const std::string kDBuVm = "dB" MU "V/m";

// Fills one form's table; each adder returns the index of its control so that
// a box can name the label of its row.
class Table {
  public:
    Table(FormId id, std::string name, std::string caption, int width, int height) {
        f_.id = id;
        f_.name = std::move(name);
        f_.caption = std::move(caption);
        f_.width = width;
        f_.height = height;
    }

    // A label given by its edges.
    int label(std::string caption, int left, int top, int right, int bottom) {
        // Turns edges into a size: the heading from (0, 480) to (1500, 840) becomes 1500 wide and
        // 360 high. The brace list goes by position (kind, id, caption, left, top, width, height),
        // so it depends on the order of the fields in Control.
        return add({ControlKind::Label, ControlId::None, std::move(caption), left, top,
                    right - left, bottom - top});
    }
    // A label given by its size, as the result forms list them.
    int fixed(std::string caption, int left, int top, int width, int height) {
        return add(
            {ControlKind::Label, ControlId::None, std::move(caption), left, top, width, height});
    }
    // A result the program writes: a Label like a caption, but with an id to find it by and no
    // text to start with. row_label is the index that the adder of its caption returned, or -1
    // where no caption names it, as for DISTBOR_TXT.
    int value(ControlId id, int left, int top, int width, int height, Look look, int row_label) {
        Control c{ControlKind::Label, id, "", left, top, width, height, look};
        c.label = row_label;
        return add(std::move(c));
    }
    // Differs from value() in its kind: a text box can take the keyboard, so its id must also
    // stand in the Tab order passed to done(), or Tab would never reach it.
    int box(ControlId id, int left, int top, int width, int height, int row_label,
            Look look = Look::Plain) {
        Control c{ControlKind::TextBox, id, "", left, top, width, height, look};
        c.label = row_label;
        return add(std::move(c));
    }
    int button(ControlId id, std::string caption, int left, int top, int width, int height) {
        return add({ControlKind::Button, id, std::move(caption), left, top, width, height});
    }
    // Option buttons share one left edge and height; just the row and the width vary. Rows stand
    // 375 or 390 twips apart while a button is 495 high, so the rectangles of neighbours overlap
    // by 120 or 105 twips. mode is the number that the caption starts with.
    int option(ControlId id, int mode, std::string caption, int top, int width) {
        Control c{ControlKind::Option, id, std::move(caption), 2115, top, width, 495};
        c.mode = mode;
        return add(std::move(c));
    }

    // Comes last: it moves the layout out, so neither the Table nor a reference from layout() may
    // be used afterwards. The Tab order lists ids, not indices, so a control can be put anywhere
    // in the table without changing it.
    FormLayout done(const std::vector<ControlId>& tab_order, ControlId first_focus) {
        f_.tab_order = tab_order;
        f_.first_focus = first_focus;
        return std::move(f_);
    }
    FormLayout& layout() { return f_; }

  private:
    // An index stays right because controls are appended and none is removed or moved. Boxes and
    // values keep such indices in their label field, so sorting the vector would tie them to the
    // wrong captions.
    int add(Control c) {
        f_.controls.push_back(std::move(c));
        return static_cast<int>(f_.controls.size()) - 1;
    }
    // The layout in the making; controls grows with each adder until done() empties it.
    FormLayout f_;
};

// Labels beside a box stand a little lower than its top, so that their text
// is level with the box's text.
constexpr int kLevel = 45;
// Unit labels after a box.
constexpr int kUnitGap = 60;

// The buttons are added from the top of the screen down, modes 9 to -8, because the arrow keys
// follow the table's order: Down on mode 9 at index 0 goes to mode 8 at index 1. A new mode has to
// be inserted at its place on the screen, not appended.
FormLayout make_In_1() {
    Table t(FormId::In_1, "In_1", "Mode of calculation", 10665, 8190);
    t.option(ControlId::Option18, 9, "9  UMTS / IMT2000", 120, 6855);
    t.option(ControlId::Option1, 8, "8   380 - 400 MHz emergency / security services calculations",
             510, 6015);
    t.option(ControlId::Option2, 7, "7   normal Vienna Agreement coverage calculations (50% time)",
             900, 6135);
    t.option(ControlId::Option3, 6,
             "6   GSM 1800 - GSM 1800 ML calculations (10% time, Ep = 42 " + kDBuVm + ")", 1290,
             6135);
    t.option(ControlId::Option4, 5,
             "5   GSM 1800 - GSM 1800 FB calculations (10% time, Ep = 38 " + kDBuVm + ")", 1680,
             6255);
    t.option(ControlId::Option5, 4,
             "4   ERMES - ERMES calculations (10% time, Ep = 32 " + kDBuVm + ")", 2070, 6255);
    t.option(ControlId::Option6, 3,
             "3   GSM 900 - NMT calculations (10% time, Ep = 32 " + kDBuVm + ")", 2460, 6375);
    t.option(ControlId::Option7, 2,
             "2   GSM 900 - TACS calculations (10 % time, Ep = 32 " + kDBuVm + ")", 2850, 6495);
    t.option(ControlId::Option8, 1,
             "1   GSM 900 - GSM 900 calculations (10 % time, Ep = 32 " + kDBuVm + ")", 3225, 6375);
    t.option(ControlId::Option9, 0, "0   Normal Vienna Agreement point to point calculations", 3615,
             6375);
    t.option(ControlId::Option10, -1,
             "-1  Normal Vienna Agreement point to coordination line calculations (h2 = 10m)", 4005,
             6495);
    t.option(
        ControlId::Option11, -2,
        "-2  GSM 900 point to coordination line calculations (h2 = 3m, Ep = 19 " + kDBuVm + ")",
        4395, 6735);
    t.option(ControlId::Option12, -3,
             "-3  ERMES point to coordination line calculations (h2 = 3m, Ep = 12 " + kDBuVm +
                 ", 10% time)",
             4785, 6855);
    t.option(ControlId::Option13, -4,
             "-4  ERMES point to coordination line calculations (h2 = 3m, Ep = 32 " + kDBuVm +
                 ", 10% time)",
             5175, 6855);
    t.option(ControlId::Option14, -5,
             "-5  ERMES point to coordination line calculations (h2 = 3m, Ep = 52 " + kDBuVm +
                 ", 50% time)",
             5565, 6855);
    t.option(ControlId::Option15, -6,
             "-6  GSM 1800 point to coordination line calculations (h2 = 3m, Ep = 25 " + kDBuVm +
                 ", 10% time)",
             5955, 6855);
    t.option(ControlId::Option16, -7,
             "-7  380 - 400 MHz emergency / security services point to coordination line "
             "calculations",
             6345, 6855);
    t.option(ControlId::Option17, -8, "-8  UMTS / IMT2000 point to coordination line calculations",
             6720, 6855);
    // The push buttons follow the 18 option buttons, at indices 18 to 20, so they do not break up
    // the run that the arrow keys walk through.
    t.button(ControlId::PB_EXIT, "Exit", 360, 7440, 1215, 495);
    t.button(ControlId::Last_Inp, "Insert values from pevious input", 3120, 7440, 3615, 495);
    t.button(ControlId::PB_CONTINUE, "Continue", 8760, 7440, 1215, 495);

    // Tab does not follow the screen here: it starts at the bottom row with Continue and goes from
    // right to left before it reaches the option buttons.
    std::vector<ControlId> tab = {ControlId::PB_CONTINUE, ControlId::Last_Inp, ControlId::PB_EXIT};
    // Counts from Option1 (n = 0) to Option16 (n = 15), so these sixteen ids must be numbered
    // without a gap in ControlId. An id inserted among them would get into the Tab order in place
    // of a real option button.
    for (int n = 0; n < 16; ++n)
        tab.push_back(static_cast<ControlId>(static_cast<int>(ControlId::Option1) + n));
    // Option18 heads the screen but is reached second to last by Tab, just before Option17, so the
    // loop above cannot simply be run on to 18.
    tab.push_back(ControlId::Option18);
    tab.push_back(ControlId::Option17);
    return t.done(tab, ControlId::PB_CONTINUE);
}

// The seven coordinate boxes of a station: the column headings above them
// and the boxes, each box labelled by its column heading.
struct CoordinateColumns {
    // Left edges of the two columns that differ between the forms: 5520 and 6120 in In_2, 5640 and
    // 6360 in In_4. The other columns are fixed in coordinate_rows().
    int lat_minutes_left, lat_seconds_left;
};

// Adds the seven headings first and keeps their indices, then the boxes that refer to them. In_2
// and In_4 both call it, so the same seven ids hold the transmitter's coordinates in one form and
// the receiver's in the other; an id tells the two apart only together with its form.
void coordinate_rows(Table& t, int heading_top, int box_top, CoordinateColumns cols, int right) {
    // Headings end where the boxes begin, so their height is the distance between the two tops:
    // 360 twips in In_2, 240 in In_4.
    const int bottom = box_top;
    const int lon = t.label("Longitude   Degrees", 0, heading_top, 1500, bottom);
    const int ew = t.label("E/W", 1560, heading_top, 1980, bottom);
    const int lon_m = t.label("Minutes", 2040, heading_top, 2580, bottom);
    const int lon_s = t.label("Seconds", 2640, heading_top, 3780, bottom);
    // This heading stretches to 60 twips before the minutes column, the same gap as between the
    // other headings: it ends at 5460 in In_2 and at 5580 in In_4.
    const int lat =
        t.label("Latitude   Degrees", 3840, heading_top, cols.lat_minutes_left - 60, bottom);
    const int lat_m =
        t.label("Minutes", cols.lat_minutes_left, heading_top, cols.lat_seconds_left - 60, bottom);
    const int lat_s = t.label("Seconds", cols.lat_seconds_left, heading_top, right, bottom);
    t.box(ControlId::LONG_D, 840, box_top, 615, 375, lon);
    t.box(ControlId::E_W, 1560, box_top, 375, 375, ew);
    t.box(ControlId::LONG_M, 2040, box_top, 495, 375, lon_m);
    t.box(ControlId::LONG_S, 2640, box_top, 495, 375, lon_s);
    t.box(ControlId::LAT_D, 4560, box_top, 495, 375, lat);
    // A fixed letter where longitude has the E_W box: the form takes no hemisphere for the
    // latitude. It fills the space between the degrees box, which ends at 5055, and the minutes
    // column.
    t.label("N", 5160, box_top + kLevel, cols.lat_minutes_left - 60, box_top + 375);
    t.box(ControlId::LAT_M, cols.lat_minutes_left, box_top, 495, 375, lat_m);
    t.box(ControlId::LAT_S, cols.lat_seconds_left, box_top, 495, 375, lat_s);
}

// A unit label after a box that ends at `box_right`.
void unit(Table& t, std::string caption, int box_right, int row_top, int right) {
    // The caller works out box_right itself as the box's left plus its width, so both must change
    // together. For H_TX, 6120 + 855 = 6975, and the label runs from 7035 to the given right edge,
    // 45 twips below the row's top and 330 high.
    t.label(std::move(caption), box_right + kUnitGap, row_top + kLevel, right, row_top + 375);
}

// The variable l holds the latest row label and is overwritten row by row, so each box must be
// added before the next label. The right edge, 7260, leaves 60 twips to the window's width.
FormLayout make_In_2() {
    Table t(FormId::In_2, "In_2", "Transmitter data", 7320, 7170);
    const int right = 7260;
    t.label("Geographical coordinates of the transmitter", 2040, 120, right, 480);
    coordinate_rows(t, 480, 840, {5520, 6120}, right);

    int l = t.label(
        "Tx height above sea level (if known, else height is taken from terrain database):", 120,
        1560, 6060, 1920);
    t.box(ControlId::H_TX, 6120, 1560, 855, 375, l);
    unit(t, "m", 6975, 1560, right);

    l = t.label("Tx antenna height:", 120, 1920 + kLevel, 1500, 2400);
    t.box(ControlId::TX_HANT, 1560, 1920, 735, 405, l);
    unit(t, "m", 2295, 1920, 2760);

    l = t.label("Tx horizontal antenna type:", 120, 2400 + kLevel, 2700, 2880);
    t.box(ControlId::TX_ATH, 2760, 2400, 1335, 375, l);
    l = t.label("Azimuth:", 4800, 2400 + kLevel, 5820, 2880);
    t.box(ControlId::TX_AZ, 5880, 2400, 975, 375, l);
    // One byte again, the degree sign of the 8-bit set.
    unit(t, "\xB0", 6855, 2400, right);

    l = t.label("Tx vertival antenna type:", 120, 2880 + kLevel, 2700, 3360);
    t.box(ControlId::TX_ATV, 2760, 2880, 1335, 375, l);
    l = t.label("Elevation:", 4800, 2880 + kLevel, 5820, 3360);
    t.box(ControlId::TX_EL, 5880, 2880, 975, 375, l);
    unit(t, "\xB0", 6855, 2880, right);

    l = t.label("Maximum radiated power:", 120, 3360 + kLevel, 2700, 3960);
    t.box(ControlId::TX_P, 2760, 3360, 1335, 375, l);
    unit(t, "dBW", 4095, 3360, 4740);
    l = t.label("Type (E or I):", 4800, 3360 + kLevel, 5820, 3960);
    t.box(ControlId::TX_EI, 5880, 3360, 375, 375, l);

    l = t.label("Tx frequency:", 120, 3960 + kLevel, 2700, 4440);
    t.box(ControlId::TX_F, 2760, 3960, 1335, 375, l);
    // A second box in the same row: both carry the index of the label "Tx frequency:", and the
    // unit stands after this one, at 4200 + 375 = 4575.
    t.box(ControlId::TX_FE, 4200, 3960, 375, 375, l);
    unit(t, "Hz", 4575, 3960, 5280);

    l = t.label("Channel occupation (0 = noncontinuous, 1 = continuous):", 120, 4440 + kLevel, 4140,
                4920);
    t.box(ControlId::TX_C, 4200, 4440, 375, 375, l);

    l = t.label("Distance over sea (if empty, automatic detection):", 120, 4920 + kLevel, 4140,
                5520);
    t.box(ControlId::DSEA_I, 4200, 4920, 1095, 375, l);
    unit(t, "km", 5295, 4920, 6000);

    l = t.label("Sea temperature (W or C):", 120, 5520 + kLevel, 2700, 6120);
    t.box(ControlId::S_TEMP, 2760, 5520, 375, 375, l);

    l = t.label("Radius of Tx service area:", 120, 6120 + kLevel, 2700, 6600);
    t.box(ControlId::TX_SA, 2760, 6120, 1335, 375, l);
    unit(t, "km", 4095, 6120, 4800);

    // PB_Exit and PB_Continue are other names than PB_EXIT and PB_CONTINUE in In_1, differing in
    // case alone; a mix-up would compile and name a control that this form lacks.
    t.button(ControlId::PB_Exit, "Exit", 0, 6600, 1215, 495);
    t.button(ControlId::PB_Continue, "Continue", 6000, 6600, 1215, 495);
    // Follows the rows from top to bottom and left to right, 21 boxes and then Continue before
    // Exit, although Exit was added first.
    return t.done({ControlId::LONG_D,  ControlId::E_W,         ControlId::LONG_M, ControlId::LONG_S,
                   ControlId::LAT_D,   ControlId::LAT_M,       ControlId::LAT_S,  ControlId::H_TX,
                   ControlId::TX_HANT, ControlId::TX_ATH,      ControlId::TX_AZ,  ControlId::TX_ATV,
                   ControlId::TX_EL,   ControlId::TX_P,        ControlId::TX_EI,  ControlId::TX_F,
                   ControlId::TX_FE,   ControlId::TX_C,        ControlId::DSEA_I, ControlId::S_TEMP,
                   ControlId::TX_SA,   ControlId::PB_Continue, ControlId::PB_Exit},
                  ControlId::LONG_D);
}

FormLayout make_In_3() {
    Table t(FormId::In_3, "In_3", "Line data and additional input ", 8805, 5880);
    const int right = 8745;
    // The box of the distance is labelled by the heading above the three
    // lines that explain its values.
    const int distance = t.label("Distance to the border line:", 2400, 360, right, 840);
    t.label("0 = calculations on the borderline", 120, 840, 4620, 1200);
    // Set between the first two explanations, which end at 4620 to leave it room. The third may
    // run the full width because it starts at 1560, below the box's lower edge at 1335.
    t.box(ControlId::B_DIST, 4680, 960, 735, 375, distance);
    unit(t, "km", 5415, 960, 6240);
    t.label("positive value x = calculations on the x-km line", 120, 1200, 4620, 1560);
    t.label("any negative value = calculations of the max. crossborder range", 120, 1560, right,
            2280);

    int l = t.label("Country code of the transmitter:", 120, 2280 + kLevel, 2580, 2760);
    t.box(ControlId::C_FR, 2640, 2280, 615, 375, l);
    l = t.label("Country code to calculate to:", 120, 2760 + kLevel, 2580, 3720);
    t.box(ControlId::C_TO, 2640, 2760, 615, 375, l);

    t.label("Optional data:", 2760, 3720, right, 3960);
    l = t.label(
        "Input value of permissible field strength (if blank, value is taken from Vienna Agreement "
        ":",
        120, 3960, 6900, 4440);
    // In_4 has a box with this id too, so a value is found by form and id together, never by the
    // id alone.
    t.box(ControlId::I_PFS, 6960, 3960, 855, 375, l);
    // unit() takes its caption by value and moves from that copy, so the shared constant stays
    // whole. The right edge is the window's full width here, not `right`, which gives the longer
    // unit 60 twips more.
    unit(t, kDBuVm, 7815, 3960, 8805);
    l = t.label(
        "Input value of maximum crossborder range (if blank, value is taken from Vienna "
        "Agreement):",
        120, 4440, 6900, 5280);
    t.box(ControlId::I_MCR, 6960, 4440, 855, 375, l);
    unit(t, "km", 7815, 4440, 8805);

    t.button(ControlId::Cancel, "Cancel", 240, 5280, 1215, 495);
    // Do_It belongs to this form and DoIt to In_4; the two ids differ by the underscore.
    t.button(ControlId::Do_It, "Start calculation", 6840, 5280, 1695, 495);
    return t.done({ControlId::B_DIST, ControlId::C_FR, ControlId::C_TO, ControlId::I_PFS,
                   ControlId::I_MCR, ControlId::Do_It, ControlId::Cancel},
                  ControlId::B_DIST);
}

// Built like In_2, with one label index reused from row to row. The question about the Deygout
// method stands above the coordinates and so comes first in the Tab order and gets the keyboard at
// the start.
FormLayout make_In_4() {
    Table t(FormId::In_4, "In_4", "Receiver- and additional data", 8565, 8235);
    const int right = 8505;
    int l = t.label("Deygout-methode allowed (Y / N):", 240, 240 + kLevel, 2820, 840);
    t.box(ControlId::D_YN, 2880, 240, 375, 375, l);

    t.label("Geographical coordinates of the receiver", 2160, 840, right, 1200);
    // The boxes end at 1440 + 375 = 1815, so the next row can start at 1920; moving them down
    // means moving the rows below as well.
    coordinate_rows(t, 1200, 1440, {5640, 6360}, right);

    l = t.label("Rx height above sea level (if known, else height is taken from terrain database):",
                120, 1920, 5580, 2400);
    t.box(ControlId::H_RX, 5640, 1920, 855, 375, l);
    unit(t, "m", 6495, 1920, 7200);

    l = t.label("Rx antenna height:", 120, 2400 + kLevel, 1500, 2880);
    t.box(ControlId::RX_HANT, 1560, 2400, 735, 405, l);
    unit(t, "m", 2295, 2400, 2640);

    l = t.label("Rx horizontal antenna type:", 120, 2880 + kLevel, 2580, 3360);
    t.box(ControlId::RX_ATH, 2640, 2880, 1335, 375, l);
    l = t.label("Azimuth:", 5160, 2880 + kLevel, 6420, 3360);
    t.box(ControlId::RX_AZ, 6480, 2880, 975, 375, l);
    unit(t, "\xB0", 7455, 2880, right);

    l = t.label("Rx vertival antenna type:", 120, 3360 + kLevel, 2580, 3840);
    t.box(ControlId::RX_ATV, 2640, 3360, 1335, 375, l);
    l = t.label("Elevation:", 5160, 3360 + kLevel, 6420, 3840);
    t.box(ControlId::RX_EL, 6480, 3360, 975, 375, l);
    unit(t, "\xB0", 7455, 3360, right);

    l = t.label("Rx frequency:", 120, 3840 + kLevel, 2580, 4320);
    t.box(ControlId::RX_F, 2640, 3840, 1335, 375, l);
    // Shares its label with RX_F; the unit follows this second box, at 4080 + 375 = 4455.
    t.box(ControlId::RX_FE, 4080, 3840, 375, 375, l);
    unit(t, "Hz", 4455, 3840, 5100);

    l = t.label("Gain of Rx antenna:", 120, 4320 + kLevel, 2580, 4800);
    t.box(ControlId::RX_GA, 2640, 4320, 735, 375, l);
    unit(t, "dB", 3375, 4320, 4080);
    l = t.label("Type (E or I):", 5160, 4320 + kLevel, 6420, 4800);
    t.box(ControlId::RX_EI, 6480, 4320, 375, 375, l);

    l = t.label("Designation of emission of Tx (first 4 characters):", 120, 4800 + kLevel, 4020,
                5280);
    t.box(ControlId::DOA_TX, 4080, 4800, 1215, 375, l);
    l = t.label("Designation of emission of Rx (first 4 characters):", 120, 5280 + kLevel, 4020,
                5760);
    t.box(ControlId::DOA_RX, 4080, 5280, 1215, 375, l);

    l = t.label("Radius of Rx service area:", 120, 5760 + kLevel, 2580, 6240);
    t.box(ControlId::RX_SA, 2640, 5760, 1335, 375, l);
    unit(t, "km", 3975, 5760, 4680);

    l = t.label(
        "Input value of permissible field strength (if blank, value is taken from Vienna Agreement "
        ":",
        120, 6240, 6420, 6720);
    t.box(ControlId::I_PFS, 6480, 6240, 855, 375, l);
    unit(t, kDBuVm, 7335, 6240, 8565);

    l = t.label("Depolarization loss:", 120, 6720 + kLevel, 2580, 7200);
    t.box(ControlId::DP_L, 2640, 6720, 735, 375, l);
    unit(t, "dB", 3375, 6720, 4080);

    l = t.label(
        "Input value for correction factor according frequency difference (if blank, value from "
        "Vienna Agreement):",
        120, 7200, 7380, 7680);
    t.box(ControlId::I_CFD, 7440, 7200, 495, 375, l);
    unit(t, "dB", 7935, 7200, 8565);

    t.button(ControlId::Cancel, "Cancel", 120, 7680, 1215, 495);
    t.button(ControlId::DoIt, "Start calculation", 6480, 7680, 1935, 495);
    // Lists the 24 boxes in reading order, then the two buttons. A box added above needs its id
    // here as well.
    return t.done({ControlId::D_YN,   ControlId::LONG_D,  ControlId::E_W,    ControlId::LONG_M,
                   ControlId::LONG_S, ControlId::LAT_D,   ControlId::LAT_M,  ControlId::LAT_S,
                   ControlId::H_RX,   ControlId::RX_HANT, ControlId::RX_ATH, ControlId::RX_AZ,
                   ControlId::RX_ATV, ControlId::RX_EL,   ControlId::RX_F,   ControlId::RX_FE,
                   ControlId::RX_GA,  ControlId::RX_EI,   ControlId::DOA_TX, ControlId::DOA_RX,
                   ControlId::RX_SA,  ControlId::I_PFS,   ControlId::DP_L,   ControlId::I_CFD,
                   ControlId::DoIt,   ControlId::Cancel},
                  ControlId::D_YN);
}

// A form with a single line of text and nothing to operate: with an empty Tab order, tab_step()
// finds no control to go to.
FormLayout make_Wait() {
    Table t(FormId::Wait, "Wait", "Calculation", 6405, 3435);
    const int i = t.fixed("Calculation  ....Please wait....", 840, 1320, 5175, 495);
    // fixed() takes no look, so it is set afterwards through the returned index. This has to
    // happen before done() moves the controls out of the Table.
    t.layout().controls[static_cast<std::size_t>(i)].look = Look::Alarm;
    FormLayout f = t.done({}, ControlId::None);
    // The one form that sets this field; the other builders leave it at its default.
    f.closing_ends_program = false;
    return f;
}

// The captions of the result forms are given by size and stand at the same top as their values,
// without the offset kLevel that the input forms use.
FormLayout make_Output_P() {
    Table t(FormId::Output_P, "Output_P", "Results", 11625, 7500);
    int l = t.fixed("Vesion number of the QEV subroutine:", 120, 120, 2895, 375);
    t.value(ControlId::Version_TXT, 3120, 120, 735, 375, Look::VersionValue, l);
    // Kept apart from l because two values refer to it: the error number beside it and the long
    // text ERR_Long_TXT below, which is added after l has been reused.
    const int error = t.fixed("Error value:", 5760, 120, 975, 255);
    t.value(ControlId::Error_TXT, 6840, 120, 1215, 375, Look::Value, error);
    l = t.fixed("Calculation mode:", 9120, 120, 1815, 375);
    t.value(ControlId::Cmode_TXT, 11040, 120, 855, 375, Look::Value, l);
    t.value(ControlId::ERR_Long_TXT, 120, 480, 11895, 375, Look::Plain, error);

    l = t.fixed("Calculated field strength:", 120, 1080, 1935, 375);
    t.value(ControlId::FS_TXT, 2160, 1080, 735, 375, Look::ValueRight, l);
    t.fixed(kDBuVm, 3000, 1080, 735, 375);
    l = t.fixed("Calculated Tx co-ordinates:", 4080, 1080, 2175, 375);
    // A text box rather than a label, so that the user can put the keyboard in it and read and
    // select the whole value where it is drawn cut short.
    t.box(ControlId::TX_N_TXT, 6360, 1080, 4095, 375, l, Look::ResultBox);

    l = t.fixed("Permissible field strength:", 120, 1560, 1815, 375);
    t.value(ControlId::PERMFS_TXT, 2160, 1560, 735, 375, Look::ValueRight, l);
    t.fixed(kDBuVm, 3000, 1560, 735, 375);
    l = t.fixed("Calculated Rx co-ordinates:", 4080, 1560, 2175, 375);
    t.box(ControlId::RX_N_TXT, 6360, 1560, 4095, 375, l, Look::ResultBox);

    l = t.fixed("Protection margin:", 120, 2040, 1815, 375);
    t.value(ControlId::PROTM_TXT, 2160, 2040, 735, 375, Look::ValueRight, l);
    t.fixed("dB", 3000, 2040, 495, 375);

    l = t.fixed("Distance Tx - Rx:", 120, 2520, 1815, 375);
    t.box(ControlId::D_TXT, 2160, 2520, 735, 375, l, Look::ResultBoxRight);
    t.fixed("km", 3000, 2520, 495, 375);

    // Has its own name because l is overwritten by the next row before the information lines below
    // refer to it.
    const int info = t.fixed("Additional information:", 3600, 2760, 2775, 255);
    t.button(ControlId::PB_EXIT, "Exit", 10080, 3000, 1215, 495);
    l = t.fixed("Power of the reference transmitter:", 120, 3240, 3015, 255);
    t.value(ControlId::PRT_TXT, 3240, 3240, 735, 255, Look::Value, l);
    t.fixed("dBW", 4080, 3240, 735, 255);

    // The lines are unevenly spaced, 360 to 495 twips apart, hence a list instead of a step. The
    // loop's bound must stay equal to the number of entries.
    const int tops[] = {3840, 4200, 4695, 5130, 5550, 5985, 6405, 6840};
    for (int k = 0; k < 8; ++k) {
        // The ids of the lines count from 1: k = 0 gives info_line(1) at 3840, k = 7 gives
        // info_line(8) at 6840.
        t.value(info_line(k + 1), 120, tops[k], 11655, 375, Look::Plain, info);
    }
    // Besides Exit, just the three result boxes take part; the other results are labels. The form
    // opens with the keyboard on Exit.
    return t.done({ControlId::PB_EXIT, ControlId::TX_N_TXT, ControlId::RX_N_TXT, ControlId::D_TXT},
                  ControlId::PB_EXIT);
}

// Shares many ids with Output_P, such as FS_TXT and TX_N_TXT, but places them elsewhere and gives
// some another look: FS_TXT is Value here and ValueRight there. A change to one result form does
// not reach the other.
FormLayout make_Output_L() {
    Table t(FormId::Output_L, "Output_L", "Results", 11400, 8040);
    int l = t.fixed("Vesion number of the QEV subroutine:", 120, 240, 2895, 375);
    t.value(ControlId::Version_TXT, 3120, 240, 735, 375, Look::VersionValue, l);
    const int error = t.fixed("Error value:", 4440, 240, 975, 375);
    t.value(ControlId::Error_TXT, 5520, 240, 1215, 375, Look::Value, error);
    l = t.fixed("Calculation mode:", 7200, 240, 1815, 375);
    t.value(ControlId::Cmode_TXT, 9120, 240, 855, 375, Look::Value, l);
    t.value(ControlId::ERR_Long_TXT, 120, 600, 10215, 255, Look::Plain, error);

    l = t.fixed("Maximum field strength on the line:", 120, 960, 2895, 375);
    t.value(ControlId::FS_TXT, 3120, 960, 735, 375, Look::Value, l);
    t.fixed(kDBuVm, 3840, 960, 1215, 375);
    l = t.fixed("Country of transmitter:", 7200, 960, 1815, 375);
    t.value(ControlId::LANDFR_TXT, 9120, 960, 855, 375, Look::Value, l);

    l = t.fixed("Permissible field strength:", 120, 1440, 2895, 375);
    t.value(ControlId::PERMFS_TXT, 3120, 1440, 735, 375, Look::Value, l);
    t.fixed(kDBuVm, 3840, 1440, 1215, 375);
    l = t.fixed("Country to calculate to:", 7200, 1440, 1815, 375);
    t.value(ControlId::LANDTO_TXT, 9120, 1440, 855, 375, Look::Value, l);

    l = t.fixed("Protection margin:", 120, 1920, 2895, 375);
    t.value(ControlId::PROTM_TXT, 3120, 1920, 735, 375, Look::Value, l);
    t.fixed("dB", 3840, 1920, 1215, 375);

    // A whole line of text that stands by itself, so -1 takes the place of a label's index. Code
    // that follows the label field must test for it before indexing.
    t.value(ControlId::DISTBOR_TXT, 120, 2280, 10215, 375, Look::Plain, -1);

    l = t.fixed("Line point with the highest field strength:", 120, 2760, 2895, 375);
    t.value(ControlId::BORCOO_TXT, 3120, 2760, 1935, 375, Look::Value, l);
    l = t.fixed("Calculated Tx co-ordinates:", 5040, 2760, 2175, 375);
    t.box(ControlId::TX_N_TXT, 7320, 2760, 3615, 375, l, Look::ResultBoxScrollBar);

    l = t.fixed("Distance to this point:", 120, 3240, 2895, 375);
    t.value(ControlId::BORDIS_TXT, 3120, 3240, 735, 375, Look::Value, l);
    t.fixed("km", 3840, 3240, 1095, 375);
    l = t.fixed("Direction to this point:", 120, 3720, 2895, 375);
    t.value(ControlId::BORDIR_TXT, 3120, 3720, 735, 375, Look::Value, l);
    t.fixed("degrees", 3840, 3720, 1095, 375);

    // A heading over the group below; its index is dropped because each value there has a label of
    // its own.
    t.fixed("Additional output:", 5160, 4200, 1695, 495);
    l = t.fixed("Height of Tx (terrain database):", 120, 4440, 2895, 375);
    t.value(ControlId::H_TX_TDB, 3120, 4440, 735, 375, Look::Value, l);
    t.fixed("m", 3840, 4440, 1095, 375);
    l = t.fixed("Eff. TX - antenna height  (ITU_R):", 120, 4680, 2895, 375);
    t.value(ControlId::HEFF_TXT, 3120, 4680, 735, 375, Look::Value, l);
    t.fixed("m", 3840, 4680, 1095, 375);
    l = t.fixed("Terrain irregularity:", 120, 4920, 2895, 375);
    t.value(ControlId::DH_TXT, 3120, 4920, 735, 375, Look::Value, l);
    t.fixed("m", 3840, 4920, 1095, 375);
    t.button(ControlId::PB_EXIT, "Exit", 8880, 5040, 1215, 495);
    l = t.fixed("Corr. factor according to terr. irregularity:", 120, 5160, 2895, 375);
    t.value(ControlId::CDH_TXT, 3120, 5160, 735, 375, Look::Value, l);
    t.fixed("dB", 3840, 5160, 1095, 375);

    const int info = t.fixed("Information:", 5040, 5640, 1215, 375);
    const int tops[] = {6120, 6600, 7080, 7560};
    // Four information lines here against eight in Output_P, so info_line(5) and above are not in
    // this form's table.
    for (int k = 0; k < 4; ++k) {
        t.value(info_line(k + 1), 0, tops[k], 11655, 375, Look::Plain, info);
    }
    return t.done({ControlId::PB_EXIT, ControlId::TX_N_TXT}, ControlId::PB_EXIT);
}

}  // namespace

// The array is built once, at the first call, and lives until the program ends, so callers may
// keep the reference, as FormValues keeps a pointer. The id is used as the index without a check:
// FormId must number the forms from 0 in the order of this list, and a new form needs its builder
// at the matching place.
const FormLayout& form_layout(FormId id) {
    static const FormLayout forms[] = {make_In_1(), make_In_2(),     make_In_3(),    make_In_4(),
                                       make_Wait(), make_Output_P(), make_Output_L()};
    return forms[static_cast<std::size_t>(id)];
}

// The view points into the static table and stays valid; a first call here builds all the forms.
std::string_view form_name(FormId id) { return form_layout(id).name; }

// Rounds to the nearest pixel, halves away from zero: 1215 twips are 81 pixels at 96 dpi, and 495
// at 144 dpi are 49.5, so 50. Edges and sizes converted one by one can differ by a pixel: at 144
// dpi, left 2115 gives 212 and width 495 gives 50, together 262, while the right edge 2610 gives
// 261.
int twips_to_pixels(int twips, double logical_dpi) {
    return static_cast<int>(std::lround(twips * logical_dpi / 1440.0));
}

}  // namespace fsf::forms
