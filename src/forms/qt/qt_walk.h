// The Qt program's front end: the forms as QWidgets built from their tables,
// Timer1 as a QTimer, message boxes, and the walk on them.
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "form.h"
#include "form_behaviour.h"
#include "front_end.h"
#include "qt_adapters.h"
#include "walk.h"

namespace fsf::forms {

// One Qt form seen by the walk.
class QtFormWindow : public FormWindow {
  public:
    QtFormWindow(const FormLayout& layout, FormEvents& events);
    ~QtFormWindow() override;

    void show_placed() override { form_->show_placed(); }
    void hide() override { form_->hide(); }
    bool visible() const override { return form_->isVisible(); }
    void paint_now() override;
    Box* box(ControlId id) override;
    void set_check(ControlId box, BoxCheck check) override;
    void set_value_text(ControlId id, std::string_view text) override {
        form_->set_value_text(id, text);
    }
    std::string value_text(ControlId id) const override { return form_->value_text(id); }
    void select_option(int mode) override;

    Form& form() const { return *form_; }

  private:
    std::unique_ptr<Form> form_;
    std::vector<std::unique_ptr<LineEditBox>> boxes_;
    std::vector<ControlId> box_ids_;  // the control of each box
    bool reporting_ = true;
};

class QtFrontEnd : public FrontEnd {
  public:
    QtFrontEnd();
    ~QtFrontEnd() override;
    std::unique_ptr<FormWindow> create_form(const FormLayout& layout, FormEvents& events) override;
    void start_timer(int interval_ms, std::function<void()> tick) override;
    Messages& messages() override { return messages_; }
    void end_program() override { end_program_at_once(); }
    std::optional<std::filesystem::path> open_file(const FileDialog& dialog) override;
    std::optional<std::filesystem::path> save_file(const FileDialog& dialog) override;
    void set_clipboard_text(std::string_view text) override;
    void show_titled(std::string_view title, std::string_view text) override;

    QTimer* timer() const { return timer_.get(); }

  private:
    std::unique_ptr<QTimer> timer_;
    OneShot shot_;
    DialogMessages messages_;
};

// The walk on Qt forms, with the forms reachable as widgets.
class QtWalk {
  public:
    explicit QtWalk(WalkOptions options) : walk_(front_end_, std::move(options)) {}

    void start() { walk_.start(); }
    // The form if it has been created, else null.
    Form* form(FormId id) const;
    // The form, created hidden if it does not exist yet.
    Form& created(FormId id);
    CalculationCase& calculation_case() { return walk_.calculation_case(); }
    const CalculationResults& results() const { return walk_.results(); }
    Walk& walk() { return walk_; }
    // Timer1 of In_3; null until the first calculation starts it.
    QTimer* timer1() const { return front_end_.timer(); }

  private:
    QtFrontEnd front_end_;
    Walk walk_;
};

}  // namespace fsf::forms
