// The walk through the seven forms: the mode form, the transmitter form, the
// line-data or receiver form, Wait and the result form. Forms are created
// when first shown or first written to and stay while hidden.
#pragma once

#include <QObject>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "form.h"
#include "form_layouts.h"
#include "startup.h"

class QTimer;

namespace fsf::forms {

class LineEditBox;

struct WalkOptions {
    std::filesystem::path program_dir;
    // The library the run calls; null: the library file beside the program.
    CalculationLibrary* library = nullptr;
    // Where warnings go; null: message boxes.
    Messages* messages = nullptr;
    // Ends the program; empty: at once, without saving anything.
    std::function<void()> end_program;
};

class Walk : public QObject, public FormBoxes {
    Q_OBJECT
  public:
    explicit Walk(WalkOptions options);
    ~Walk() override;

    // Creates In_1, runs its start-up load and shows it.
    void start();

    // The form if it has been created, else null.
    Form* form(FormId id) const { return forms_[static_cast<std::size_t>(id)].get(); }
    // The form, created hidden if it does not exist yet.
    Form& created(FormId id);

    Box& box(DataForm form, std::string_view name) override;

    CalculationCase& calculation_case() { return case_; }
    const CalculationResults& results() const { return results_; }
    // Timer1 of In_3; null until In_3 exists.
    QTimer* timer1() const { return timer1_; }

  private:
    void wire(Form& f);
    void wire_boxes(Form& f, DataForm data_form);
    void leave_mode_form();
    void leave_transmitter_form();
    void start_calculation(Form& data_form);
    void calculation_tick();
    void end();
    Messages& messages();
    CalculationLibrary& library();

    WalkOptions options_;
    std::array<std::unique_ptr<Form>, std::size(kAllForms)> forms_;
    std::vector<std::unique_ptr<LineEditBox>> boxes_;
    std::unique_ptr<Messages> own_messages_;
    std::unique_ptr<CalculationLibrary> own_library_;
    MemoryBox nowhere_;
    CalculationCase case_;
    CalculationResults results_;
    std::string ERR_LONG_;
    QTimer* timer1_ = nullptr;
};

}  // namespace fsf::forms
