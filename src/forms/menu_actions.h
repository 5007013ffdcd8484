// What the menus' actions write: the text that "Copy results" puts on the
// clipboard and the results file that "Save results as..." writes. No
// window here: the walk gathers the texts, these compose them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calculation_run.h"
#include "form_layouts.h"
#include "result_texts.h"

namespace fsf::forms {

// The text of every box of one data form, in the order of its table.
struct FormInput {
    FormId form;
    std::vector<std::pair<std::string, std::string>> box_texts;  // (box name, text)
};

// The results as text, one line each, ended by "\n", caption and value
// separated by a Tab so that a spreadsheet takes them as columns:
//   the result form's title;
//   the mode form's title, Tab, the caption of the chosen mode;
//   each value of the result form in the order of its table: its caption,
//     Tab, the value, and where the row shows a unit, Tab and the unit;
//   the error and information sentences that the form shows, one per line;
//   for each data form: its title, then each box's caption, Tab, its text.
// A caption that two boxes of one form share is followed by the box's name
// in brackets, so that every line names one box. `shown` holds the values
// as the result form was filled with them.
std::string copied_results_text(FormId result_form, const ResultTexts& shown, int mode,
                                const std::vector<FormInput>& input);

// The results file of a case as the batch program writes it for that case:
// its header and the one row, named `case_name`, with `relative` in the
// column of the case's path relative to its input. Both write the row through
// the same last step (finished_row), so the two files read alike.
std::string results_csv(std::string_view case_name, std::string_view relative,
                        const CalculationResults& results);

// Whether a file name asks for the results as text: it ends in ".txt", in
// any case of its letters.
bool names_text_file(const std::filesystem::path& file);

}  // namespace fsf::forms
