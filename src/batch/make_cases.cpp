#include "make_cases.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <system_error>

#include "batch_inputs.h"
#include "batch_program.h"
#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "case_manifest.h"
#include "csv.h"
#include "error_text.h"
#include "last_input_file.h"
#include "output_text.h"
#include "platform_text.h"
#include "report_page.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// The mean radius of the earth, used both to place the receivers and to work
// out the distances in the list.
constexpr double kEarthRadiusKm = 6371.0;
constexpr double kRadian = std::numbers::pi / 180.0;

// A number written the way a person types one: an optional minus sign, digits,
// and optionally a point followed by digits; no exponent, no '+', no spaces.
// The decimals are counted so that the values of a range are written with as
// many decimals as its bounds were.
struct PlainNumber {
    double value = 0;
    std::size_t decimals = 0;
};
std::optional<PlainNumber> plain_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digits_from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::size_t whole_digits = i - digits_from, decimals = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t decimals_from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        decimals = i - decimals_from;
        if (decimals == 0) return std::nullopt;
    }
    if (i != text.size() || whole_digits + decimals == 0) return std::nullopt;
    PlainNumber n;
    n.decimals = decimals;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n.value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(n.value)) {
        return std::nullopt;
    }
    return n;
}

// Formats the value with exactly `decimals` decimals, never as "-0".
std::string fixed_text(double value, std::size_t decimals) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0,
                                   std::chars_format::fixed, static_cast<int>(decimals));
    if (ec != std::errc{}) return "0";
    std::string text(buffer, end);
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

// Formats a number for the list with at most `decimals` decimals and no
// trailing zeros.
std::string list_number(double value, std::size_t decimals) {
    std::string text = fixed_text(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// --- the earth ---------------------------------------------------------

Position destination(Position from, double bearing, double distance_km) {
    const double lat1 = from.latitude * kRadian, lon1 = from.longitude * kRadian;
    const double delta = distance_km / kEarthRadiusKm, theta = bearing * kRadian;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(delta) +
                                  std::cos(lat1) * std::sin(delta) * std::cos(theta));
    const double lon2 = lon1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(lat1),
                                          std::cos(delta) - std::sin(lat1) * std::sin(lat2));
    return {std::remainder(lon2 / kRadian, 360.0), lat2 / kRadian};
}

// Uses the haversine formula because it stays accurate for short distances.
double distance_between(Position a, Position b) {
    const double lat1 = a.latitude * kRadian, lat2 = b.latitude * kRadian;
    const double dlat = lat2 - lat1, dlon = (b.longitude - a.longitude) * kRadian;
    const double h = std::pow(std::sin(dlat / 2), 2) +
                     std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dlon / 2), 2);
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

double bearing_between(Position a, Position b) {
    const double lat1 = a.latitude * kRadian, lat2 = b.latitude * kRadian;
    const double dlon = (b.longitude - a.longitude) * kRadian;
    const double y = std::sin(dlon) * std::cos(lat2);
    const double x =
        std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
    if (x == 0 && y == 0) return 0;
    const double bearing = std::fmod(std::atan2(y, x) / kRadian + 360.0, 360.0);
    return bearing >= 360.0 ? 0.0 : bearing;
}

// The seven boxes of a position as the forms show them: whole seconds, each
// part zero-padded the same way the recall of the previous input fills it in.
struct BoxText {
    ControlId box;
    std::string text;
};
std::vector<BoxText> position_boxes(Position p) {
    auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    auto three = [](long long v) {
        return std::string(v < 10 ? "00" : v < 100 ? "0" : "") + std::to_string(v);
    };
    const long long lon = std::llround(std::fabs(p.longitude) * 3600.0);
    const long long lat = std::llround(std::fabs(p.latitude) * 3600.0);
    return {
        {ControlId::LONG_D, three(lon / 3600)},
        {ControlId::E_W, p.longitude < 0 && lon != 0 ? "W" : "E"},
        {ControlId::LONG_M, two(lon / 60 % 60)},
        {ControlId::LONG_S, two(lon % 60)},
        {ControlId::LAT_D, two(lat / 3600)},
        {ControlId::LAT_M, two(lat / 60 % 60)},
        {ControlId::LAT_S, two(lat % 60)},
    };
}

// --- what is varied ----------------------------------------------------

// What a dimension varies: a box of the forms, or the mode.
struct Target {
    bool mode = false;
    DataForm form = DataForm::In_2;
    ControlId box = ControlId::None;
    bool operator==(const Target&) const = default;
};

struct Dimension {
    MakeAxis::Kind kind;
    std::vector<std::string> columns;
    std::vector<std::string> values;     // distances, longitudes or a box's values
    std::vector<std::string> latitudes;  // only for a grid
    std::size_t count = 0;               // number of points, even when not all are listed
    std::string size;                    // the count as shown when too many are refused
    Target target;
};

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.emplace_back(text.substr(from, at == text.npos ? text.npos : at - from));
        if (at == text.npos) return parts;
        from = at + 1;
    }
}

// The values of a range or of a list. For a range that is too long to list,
// the count is still filled in.
Outcome<RangeTexts> values_of(const std::string& text, std::size_t most) {
    if (text.find("..") != std::string::npos) return range_texts(text, most);
    RangeTexts list;
    list.values = split(text, ',');
    list.count = list.values.size();
    return list;
}

// Finds the box a name refers to: FORM.BOX, or just BOX when only one form has
// it or when all the forms that have it fill the same field (I_PFS of In_3
// and In_4).
Outcome<Target> box_target(const std::string& name) {
    if (name == "CMODE") return Target{true, {}, {}};
    std::string form_text, box = name;
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
        form_text = name.substr(0, dot);
        box = name.substr(dot + 1);
    }
    std::vector<const BoxListing*> found;
    std::string forms;
    for (const BoxListing& b : box_listing()) {
        if (control_name(b.box) != box || (!form_text.empty() && form_name(b.form) != form_text))
            continue;
        found.push_back(&b);
        forms += (forms.empty() ? "" : " and ") + std::string(form_name(b.form));
    }
    if (found.empty()) {
        return Failure{"the forms have no box " + in_quotes(name) +
                       " (a box's name, FORM.BOX where two forms have it, or CMODE)"};
    }
    const bool same_field = std::all_of(found.begin(), found.end(), [&](const BoxListing* b) {
        return b->field == found.front()->field && b->scalar == found.front()->scalar;
    });
    if (!same_field) {
        std::string choices;
        for (const BoxListing* b : found) {
            choices +=
                (choices.empty() ? "" : " or ") + std::string(form_name(b->form)) + "." + box;
        }
        return Failure{in_quotes(name) + " is a box of " + forms + ": name it " + choices};
    }
    return Target{false, found.front()->form, found.front()->box};
}

// --distance: kilometres along the bearing; negative distances are refused.
Outcome<Dimension> distance_dimension(const MakeAxis& axis, std::size_t most) {
    Dimension d;
    d.kind = axis.kind;
    d.columns = {std::string(kAlongColumn)};
    auto r = values_of(axis.text, most);
    if (!r) return Failure{"--distance: " + reason_of(r)};
    for (const std::string& v : r->values) {
        auto n = plain_number(v);
        if (!n || n->value < 0) {
            return Failure{"--distance: " + in_quotes(v) + " is no distance in km"};
        }
    }
    d.values = std::move(r->values);
    d.count = r->count;
    return d;
}

// --grid: every longitude combined with every latitude.
Outcome<Dimension> grid_dimension(const MakeAxis& axis, std::size_t most) {
    Dimension d;
    d.kind = axis.kind;
    d.columns = {std::string(kGridLongitudeColumn), std::string(kGridLatitudeColumn)};
    const std::vector<std::string> parts = split(axis.text, ',');
    if (parts.size() != 2) {
        return Failure{"--grid: " + in_quotes(axis.text) +
                       " is not LON_A..LON_B:STEP,LAT_A..LAT_B:STEP"};
    }
    auto lon = range_texts(parts[0], most);
    auto lat = range_texts(parts[1], most);
    if (!lon) return Failure{"--grid: " + reason_of(lon)};
    if (!lat) return Failure{"--grid: " + reason_of(lat)};
    d.values = std::move(lon->values);
    d.latitudes = std::move(lat->values);
    const double product = static_cast<double>(lon->count) * static_cast<double>(lat->count);
    d.count = product > static_cast<double>(std::numeric_limits<std::size_t>::max())
                  ? std::numeric_limits<std::size_t>::max()
                  : lon->count * lat->count;
    d.size = std::to_string(lon->count) + " x " + std::to_string(lat->count);
    return d;
}

// --vary BOX=...: a box, or the mode; naming the same one twice is refused.
Outcome<Dimension> box_dimension(const MakeAxis& axis, std::size_t most,
                                 const std::vector<Target>& varied_already) {
    Dimension d;
    d.kind = axis.kind;
    const std::size_t equals = axis.text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return Failure{"--vary: " + in_quotes(axis.text) +
                       " is not BOX=A..B:STEP or BOX=V1,V2,..."};
    }
    const std::string name = axis.text.substr(0, equals);
    auto target = box_target(name);
    if (!target) return Failure{"--vary: " + reason_of(target)};
    d.target = *target;
    if (std::find(varied_already.begin(), varied_already.end(), d.target) != varied_already.end()) {
        return Failure{"--vary: " + name + " is varied twice"};
    }
    d.columns = {name};
    auto r = values_of(axis.text.substr(equals + 1), most);
    if (!r) return Failure{"--vary " + name + ": " + reason_of(r)};
    d.values = std::move(r->values);
    d.count = r->count;
    return d;
}

struct Plan {
    std::vector<Dimension> dimensions;
    std::optional<double> bearing;
    bool places_receiver = false;
    std::size_t cases = 1;
};

// One dimension for each axis, in command-line order.
Outcome<std::vector<Dimension>> dimensions_of(const std::vector<MakeAxis>& axes, std::size_t most) {
    std::vector<Dimension> dimensions;
    bool along = false, grid = false;
    std::vector<Target> boxes;
    for (const MakeAxis& axis : axes) {
        Outcome<Dimension> d = Failure{};
        switch (axis.kind) {
            case MakeAxis::Kind::Distance:
                if (along) return Failure{"--distance is given twice"};
                along = true;
                d = distance_dimension(axis, most);
                break;
            case MakeAxis::Kind::Grid:
                if (grid) return Failure{"--grid is given twice"};
                grid = true;
                d = grid_dimension(axis, most);
                break;
            case MakeAxis::Kind::Box:
                d = box_dimension(axis, most, boxes);
                if (d) boxes.push_back(d->target);
                break;
        }
        if (!d) return d.failure();
        dimensions.push_back(std::move(*d));
    }
    return dimensions;
}

// Decides where the receivers go: along a bearing or on a grid, but not both.
// Varying one of the receiver's own boxes is refused too, because it would
// fight over the field that --along or --grid writes.
Outcome<> place_receivers(Plan& plan, const std::optional<std::string>& bearing) {
    auto placed_by = [&](MakeAxis::Kind kind) {
        return std::any_of(plan.dimensions.begin(), plan.dimensions.end(),
                           [&](const Dimension& d) { return d.kind == kind; });
    };
    const bool along = placed_by(MakeAxis::Kind::Distance);
    const bool grid = placed_by(MakeAxis::Kind::Grid);
    if (along != bearing.has_value()) {
        return Failure{along ? "--distance needs --along BEARING"
                             : "--along needs --distance A..B:STEP"};
    }
    if (along && grid) return Failure{"--along and --grid both place the receiver: give one"};
    plan.places_receiver = along || grid;
    if (bearing) {
        auto n = plain_number(*bearing);
        if (!n) return Failure{"--along: " + in_quotes(*bearing) + " is no bearing in degrees"};
        plan.bearing = n->value;
    }
    for (const Dimension& d : plan.dimensions) {
        if (plan.places_receiver && d.kind == MakeAxis::Kind::Box && !d.target.mode &&
            std::any_of(box_listing().begin(), box_listing().end(), [&](const BoxListing& b) {
                return b.form == d.target.form && b.box == d.target.box &&
                       b.field == Field::RX_COORD;
            })) {
            return Failure{"--vary " + d.columns.front() + ": " +
                           std::string(along ? "--along" : "--grid") +
                           " places the receiver itself"};
        }
    }
    return {};
}

// How many cases the dimensions make together; more than `most_cases` is
// refused. The product is computed in floating point so that it cannot
// overflow: any count over the limit is refused, however large.
Outcome<std::size_t> case_count(const std::vector<Dimension>& dimensions, std::size_t most_cases) {
    std::string sizes;
    double product = 1;
    for (const Dimension& d : dimensions) {
        product *= static_cast<double>(d.count);
        sizes += (sizes.empty() ? "" : " x ") + (d.size.empty() ? std::to_string(d.count) : d.size);
    }
    if (product > static_cast<double>(most_cases)) {
        const std::string total = product < 1e18
                                      ? std::to_string(static_cast<unsigned long long>(product))
                                      : list_number(product, 0);
        return Failure{sizes + " = " + total + " cases are more than " +
                       std::to_string(most_cases) + "; give --max-cases " + total +
                       " to make them"};
    }
    if (product == 0) return Failure{"no case to make: a range or list is empty"};
    return static_cast<std::size_t>(product);
}

Outcome<Plan> plan_of(const MakeOptions& options) {
    if (options.axes.empty() && !options.bearing) {
        return Failure{"nothing is varied: give --along and --distance, --grid or --vary"};
    }
    Plan plan;
    auto dimensions = dimensions_of(options.axes, std::max<std::size_t>(options.most_cases, 1));
    if (!dimensions) return dimensions.failure();
    plan.dimensions = std::move(*dimensions);
    if (auto placed = place_receivers(plan, options.bearing); !placed) return placed.failure();
    auto cases = case_count(plan.dimensions, options.most_cases);
    if (!cases) return cases.failure();
    plan.cases = *cases;
    return plan;
}

// --- one case ----------------------------------------------------------

struct CaseToWrite {
    std::string name;
    std::string contents;
    std::vector<std::string> row;
};

// The messages of one box for a refusal, each listed once in the order shown
// (a truncated value triggers its range message twice).
std::string messages_text(const std::vector<std::string>& texts) {
    std::vector<std::string> seen;
    std::string out;
    for (const std::string& t : texts) {
        if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        out += (out.empty() ? "" : "; ") + t;
    }
    return out;
}

// The case being made, with the form boxes its values are typed into, and the
// receiver position set by a distance or a grid point.
struct CaseInMaking {
    CalculationCase c;
    RecordingMessages messages;
    MemoryForms forms;
    std::optional<Position> receiver;
    std::string receiver_named;  // how a refusal refers to the receiver

    explicit CaseInMaking(const CalculationCase& from) : c(from), forms(c, messages) {}
    // The boxes keep references to `c` and `messages`, so a copy would type
    // into the original.
    CaseInMaking(const CaseInMaking&) = delete;
    CaseInMaking& operator=(const CaseInMaking&) = delete;
};

// Types a value into a box and refuses it if the box's check warns. An empty
// value means clearing the box; since clearing an already empty box is no
// change and would not run the check, something is typed first (and its
// effect on the case undone).
Outcome<> type_into(CaseInMaking& m, DataForm form, ControlId box, const std::string& text,
                    const std::string& named) {
    Box& b = m.forms.box(form, box);
    if (text.empty()) {
        const CalculationCase before = m.c;
        b.set_text("0");
        m.c = before;
    }
    m.messages.texts.clear();
    b.set_text(text);
    if (m.messages.texts.empty()) return {};
    return Failure{named + " cannot take " + in_quotes(text) + ": " +
                   messages_text(m.messages.texts)};
}

// Makes a value safe for a file name: characters a system could read as a
// separator, a wildcard or a device name become "_", and long values are cut.
std::string name_part(const std::string& value) {
    constexpr std::size_t kLongest = 32;
    std::string out;
    for (char ch : value.substr(0, kLongest)) {
        const bool plain = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= 'a' && ch <= 'z') || ch == '.' || ch == '-';
        out += plain ? ch : '_';
    }
    return out;
}

// CMODE is not a box, so there is no check to type into; the value must be
// one of the modes the mode form offers.
Outcome<> set_mode(CalculationCase& c, const std::string& text, const std::vector<int>& modes) {
    int mode = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mode);
    const bool offered = ec == std::errc{} && end == text.data() + text.size() &&
                         std::find(modes.begin(), modes.end(), mode) != modes.end();
    if (!offered) {
        auto [low, high] = std::minmax_element(modes.begin(), modes.end());
        return Failure{
            "CMODE cannot take " + in_quotes(text) + ": the mode form offers " +
            (modes.empty() ? std::string("no mode")
                           : "the modes " + std::to_string(*low) + " to " + std::to_string(*high))};
    }
    c.CMODE = mode;
    return {};
}

// Puts the values of dimension `d` at point `at` into the case and returns
// them as the list shows them.
Outcome<std::vector<std::string>> apply_point(CaseInMaking& m, const Plan& plan, const Dimension& d,
                                              std::size_t at, const std::vector<int>& modes) {
    switch (d.kind) {
        case MakeAxis::Kind::Distance: {
            const std::string& km = d.values[at];
            const auto tx = position_of(m.c.get(Field::TX_COORD));
            if (!tx) {
                return Failure{"the transmitter's co-ordinates " +
                               in_quotes(m.c.get(Field::TX_COORD)) +
                               " are no position to place the receiver from"};
            }
            m.receiver = destination(*tx, *plan.bearing, plain_number(km)->value);
            m.receiver_named = "the receiver at " + km + " km";
            return std::vector<std::string>{km};
        }
        case MakeAxis::Kind::Grid: {
            std::vector<std::string> cells = {d.values[at / d.latitudes.size()],
                                              d.latitudes[at % d.latitudes.size()]};
            m.receiver = Position{plain_number(cells[0])->value, plain_number(cells[1])->value};
            m.receiver_named = "the receiver at " + cells[0] + "," + cells[1];
            return cells;
        }
        case MakeAxis::Kind::Box:
            break;
    }
    const std::string& value = d.values[at];
    auto set = d.target.mode ? set_mode(m.c, value, modes)
                             : type_into(m, d.target.form, d.target.box, value, d.columns[0]);
    if (!set) return set.failure();
    return std::vector<std::string>{value};
}

// Types the position that --along or --grid chose into the receiver's seven
// boxes.
Outcome<> type_receiver(CaseInMaking& m) {
    const CalculationCase& c = m.c;
    if (c.CMODE < 0) {
        return Failure{"mode " + std::to_string(c.CMODE) +
                       " calculates to a line and has no receiver to place"};
    }
    if (m.receiver->latitude < 0) {
        return Failure{m.receiver_named +
                       " lies south of the equator: the forms hold northern latitudes only"};
    }
    // The latitude's hemisphere letter has no box, so a template edited to
    // "S" would silently put every receiver in the south.
    if (c.get(Field::RX_COORD)[10] != 'N') {
        return Failure{"the template's receiver latitude letter is " +
                       in_quotes(c.get(Field::RX_COORD).substr(10, 1)) +
                       ", and the forms hold northern latitudes only"};
    }
    for (const BoxText& part : position_boxes(*m.receiver)) {
        if (auto typed = type_into(m, DataForm::In_4, part.box, part.text,
                                   "In_4." + std::string(control_name(part.box)));
            !typed) {
            return Failure{m.receiver_named + ": " + reason_of(typed)};
        }
    }
    return {};
}

// The list's columns for the receiver's position and its distance and
// bearing from the transmitter; blank when a position is not valid.
std::vector<std::string> place_cells(const CalculationCase& c) {
    std::vector<std::string> cells;
    const auto tx = position_of(c.get(Field::TX_COORD));
    const auto rx = position_of(c.get(Field::RX_COORD));
    if (rx) {
        cells.push_back(list_number(rx->longitude, 6));
        cells.push_back(list_number(rx->latitude, 6));
    } else {
        cells.insert(cells.end(), 2, "");
    }
    if (rx && tx) {
        cells.push_back(list_number(distance_between(*tx, *rx), 4));
        cells.push_back(list_number(bearing_between(*tx, *rx), 4));
    } else {
        cells.insert(cells.end(), 2, "");
    }
    return cells;
}

// Makes case `index` of the plan; its file name is built from its number and
// its values.
Outcome<CaseToWrite> make_case(const Plan& plan, const CalculationCase& from,
                               const std::vector<int>& modes, std::size_t index,
                               std::size_t name_digits) {
    // This case's position in each dimension; the last dimension changes
    // fastest.
    std::vector<std::size_t> at(plan.dimensions.size());
    for (std::size_t k = plan.dimensions.size(), rest = index; k-- > 0;) {
        at[k] = rest % plan.dimensions[k].count;
        rest /= plan.dimensions[k].count;
    }
    CaseInMaking m(from);
    CaseToWrite made;
    std::string name = std::to_string(index + 1);
    name.insert(0, name_digits - name.size(), '0');
    for (std::size_t k = 0; k < plan.dimensions.size(); ++k) {
        const Dimension& d = plan.dimensions[k];
        auto cells = apply_point(m, plan, d, at[k], modes);
        if (!cells) return cells.failure();
        for (std::size_t i = 0; i < cells->size(); ++i) {
            name += "_" + d.columns[i] + "=" + name_part((*cells)[i]);
        }
        made.row.insert(made.row.end(), cells->begin(), cells->end());
    }
    if (m.receiver) {
        if (auto typed = type_receiver(m); !typed) return typed.failure();
    }
    made.name = name + ".txt";
    made.contents = last_input_contents(m.c, m.c.compose_intstr());
    const std::vector<std::string> places = place_cells(m.c);
    made.row.insert(made.row.end(), places.begin(), places.end());
    made.row.insert(made.row.begin(), made.name);
    return made;
}

Outcome<> write_whole(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (out) return {};
    const int error = errno;
    return Failure{"the file " + path_text(file) + " cannot be written" +
                   (error != 0 ? ": " + platform::errno_text(error) : std::string())};
}

// Reads the template the way the windowed program recalls a previous input
// into its boxes; every field keeps its stored value.
Outcome<CalculationCase> read_template(const fs::path& file) {
    auto read = read_case(file, CalculationCase());
    if (!read) {
        return Failure{"the template " + path_text(file) + " cannot serve: " + reason_of(read)};
    }
    return read;
}

// The directory for the cases must not exist yet, or be empty.
Outcome<> room_for_cases(const fs::path& directory) {
    std::error_code ec;
    const fs::file_status status = fs::status(directory, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        return Failure{path_text(directory) + " is no directory"};
    }
    if (fs::is_directory(status) && !fs::is_empty(directory, ec)) {
        return Failure{"the directory " + path_text(directory) +
                       " is not empty: the batch would run what it holds with the cases made"};
    }
    return {};
}

// Writes the case files and their list into the directory, creating it if
// needed. Returns the list's path.
Outcome<fs::path> write_cases(const Plan& plan, const CalculationCase& from,
                              const MakeOptions& options, std::size_t name_digits) {
    std::error_code ec;
    fs::create_directories(options.directory, ec);
    if (ec) {
        return Failure{"the directory " + path_text(options.directory) +
                       " cannot be made: " + ec.message()};
    }
    std::vector<std::string> varied;
    for (const Dimension& d : plan.dimensions) {
        varied.insert(varied.end(), d.columns.begin(), d.columns.end());
    }
    std::string manifest = csv_line(manifest_columns(varied));
    for (std::size_t i = 0; i < plan.cases; ++i) {
        CaseToWrite made = make_case(plan, from, options.modes, i, name_digits).value();
        auto written = write_whole(options.directory / path_from_text(made.name), made.contents);
        if (!written) return written.failure();
        for (std::string& cell : made.row) cell = output_text(cell);
        manifest += csv_line(made.row);
    }
    const fs::path list = options.directory / path_from_text(std::string(kManifestName));
    if (auto written = write_whole(list, manifest); !written) return written.failure();
    return list;
}

}  // namespace

Outcome<RangeTexts> range_texts(const std::string& text, std::size_t most) {
    const std::size_t dots = text.find("..");
    const std::size_t colon = text.find(':', dots == std::string::npos ? 0 : dots);
    std::optional<PlainNumber> a, b, step;
    if (dots != std::string::npos && colon != std::string::npos) {
        a = plain_number(std::string_view(text).substr(0, dots));
        b = plain_number(std::string_view(text).substr(dots + 2, colon - dots - 2));
        step = plain_number(std::string_view(text).substr(colon + 1));
    }
    if (!a || !b || !step) {
        return Failure{in_quotes(text) + " is not a range A..B:STEP of plain numbers"};
    }
    if (step->value <= 0 || b->value < a->value) {
        return Failure{in_quotes(text) + " does not go up from A to B by a step above 0"};
    }
    RangeTexts r;
    const std::size_t decimals = std::max({a->decimals, b->decimals, step->decimals});
    // B itself is included when the steps land on it to within the decimals
    // written; the small allowance absorbs rounding.
    const double steps = std::floor((b->value - a->value) / step->value + 1e-9);
    if (steps + 1 > static_cast<double>(most)) {
        r.count = steps + 1 > 1e18 ? std::numeric_limits<std::size_t>::max()
                                   : static_cast<std::size_t>(steps + 1);
        return r;
    }
    r.count = static_cast<std::size_t>(steps) + 1;
    for (std::size_t i = 0; i < r.count; ++i) {
        r.values.push_back(fixed_text(a->value + static_cast<double>(i) * step->value, decimals));
    }
    return r;
}

Outcome<> make_cases(const MakeOptions& options, std::ostream& out) {
    auto plan = plan_of(options);
    if (!plan) return plan.failure();
    auto from = read_template(options.template_file);
    if (!from) return from.failure();
    if (auto room = room_for_cases(options.directory); !room) return room;

    // Make every case before writing any, so that a value refused in the last
    // case does not leave a half-filled directory.
    const std::size_t name_digits = std::to_string(plan->cases).size();
    for (std::size_t i = 0; i < plan->cases; ++i) {
        auto made = make_case(*plan, *from, options.modes, i, name_digits);
        if (!made) return made.failure();
    }
    auto list = write_cases(*plan, *from, options, name_digits);
    if (!list) return list.failure();
    out << plan->cases << (plan->cases == 1 ? " case" : " cases") << " made in "
        << terminal_text(path_text(options.directory)) << ", listed in "
        << terminal_text(path_text(*list)) << "\n";
    return {};
}

}  // namespace fsf::batch
