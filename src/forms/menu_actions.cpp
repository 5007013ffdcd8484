#include "menu_actions.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform_text.h"
#include "result_controls.h"
#include "result_row.h"

namespace fsf::forms {

namespace {

// A caption on one line: a wrapped caption's line break is a blank here, and
// the blanks around it go.
std::string one_line(std::string_view text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string caption_of_row(const FormLayout& layout, const Control& c) {
    if (c.label < 0) return {};
    return one_line(layout.controls[static_cast<std::size_t>(c.label)].caption);
}

bool is_value(const Control& c) {
    return c.id != ControlId::None &&
           (c.kind == ControlKind::Label || c.kind == ControlKind::TextBox);
}

// The sentences of a result form (the error text, the information lines,
// the distance to the line) are values in the plain look; the numbers and
// codes are drawn in the values' blue.
bool is_sentence(const Control& c) { return c.look == Look::Plain; }

// The unit of a value: the caption that follows it in the table on the same
// row and names no other control's row.
std::string unit_of(const FormLayout& layout, std::size_t index) {
    const std::size_t next = index + 1;
    if (next >= layout.controls.size()) return {};
    const Control& u = layout.controls[next];
    if (u.kind != ControlKind::Label || u.id != ControlId::None ||
        u.top != layout.controls[index].top) {
        return {};
    }
    for (const Control& c : layout.controls) {
        if (c.label == static_cast<int>(next)) return {};
    }
    return one_line(u.caption);
}

std::string mode_caption(int mode) {
    for (const Control& c : form_layout(FormId::In_1).controls) {
        if (c.kind == ControlKind::Option && c.mode == mode) return one_line(c.caption);
    }
    return std::to_string(mode);
}

}  // namespace

std::string copied_results_text(FormId result_form, const ResultTexts& shown, int mode,
                                const std::vector<FormInput>& input) {
    const FormLayout& layout = form_layout(result_form);
    std::map<ControlId, std::string> value_of;
    for (const ResultText& t : shown) value_of.emplace(control_of(t.control), t.text);
    auto shown_text = [&](ControlId id) {
        auto it = value_of.find(id);
        return it == value_of.end() ? std::string() : it->second;
    };

    std::string out = one_line(layout.caption) + "\n";
    out += one_line(form_layout(FormId::In_1).caption) + "\t" + mode_caption(mode) + "\n";
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const Control& c = layout.controls[i];
        if (!is_value(c) || is_sentence(c)) continue;
        // The blanks that fill a value's field are not the value's own.
        out += caption_of_row(layout, c) + "\t" + one_line(shown_text(c.id));
        const std::string unit = unit_of(layout, i);
        if (!unit.empty()) out += "\t" + unit;
        out += "\n";
    }
    for (const Control& c : layout.controls) {
        if (!is_value(c) || !is_sentence(c)) continue;
        const std::string sentence = one_line(shown_text(c.id));
        if (!sentence.empty()) out += sentence + "\n";
    }
    for (const FormInput& f : input) {
        const FormLayout& data = form_layout(f.form);
        out += one_line(data.caption) + "\n";
        std::map<std::string, int> boxes_of_caption;
        for (const Control& c : data.controls) {
            if (c.kind == ControlKind::TextBox) ++boxes_of_caption[caption_of_row(data, c)];
        }
        const std::map<std::string, std::string> text_of(f.box_texts.begin(), f.box_texts.end());
        for (const Control& c : data.controls) {
            if (c.kind != ControlKind::TextBox) continue;
            std::string caption = caption_of_row(data, c);
            if (boxes_of_caption[caption] > 1) caption += " (" + std::string(c.name()) + ")";
            auto it = text_of.find(std::string(c.name()));
            out += caption + "\t" + (it == text_of.end() ? std::string() : it->second) + "\n";
        }
    }
    return out;
}

std::string results_csv(std::string_view case_name, std::string_view relative,
                        const CalculationResults& results) {
    return header_line() + row_line(finished_row(row_for_results(case_name, results), relative));
}

bool names_text_file(const std::filesystem::path& file) {
    std::string ext = path_text(file.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".txt";
}

}  // namespace fsf::forms
