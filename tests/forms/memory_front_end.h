// A front end held in memory for the walk's tests: it records what the walk
// asks of it, keeps each box's text, answers the file dialogs with the files
// a test chose and keeps what was put on the clipboard.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form_behaviour.h"
#include "front_end.h"

namespace fsf::forms {

// Everything the front end was asked, in order: "In_2 shown", "Wait painted",
// "timer 10", "end"...
using Log = std::vector<std::string>;

// A text box with a caret, put after each write of the program where the
// front ends put theirs.
class MemoryTextBox : public MemoryBox {
  public:
    void set_text(std::string_view text) override {
        if (text == MemoryBox::text()) return;
        MemoryBox::set_text(text);
        caret = caret_after_write(*this);
    }
    std::size_t caret = 0;
};

class MemoryForm : public FormWindow {
  public:
    MemoryForm(const FormLayout& layout, Log& log) : layout_(layout), log_(log) {
        for (const Control& c : layout.controls) {
            if (c.kind == ControlKind::TextBox) boxes_[c.id] = std::make_unique<MemoryTextBox>();
        }
    }
    void show_placed() override {
        shown = true;
        log_.push_back(layout_.name + " shown");
    }
    void hide() override {
        shown = false;
        log_.push_back(layout_.name + " hidden");
    }
    bool visible() const override { return shown; }
    void paint_now() override { log_.push_back(layout_.name + " painted"); }
    MemoryTextBox* box(ControlId id) override {
        auto it = boxes_.find(id);
        return it == boxes_.end() ? nullptr : it->second.get();
    }
    void set_check(ControlId id, BoxCheck check) override {
        boxes_.at(id)->set_check(std::move(check));
    }
    void set_value_text(ControlId id, std::string_view text) override {
        values[std::string(control_name(id))] = std::string(text);
    }
    std::string value_text(ControlId id) const override {
        const auto it = values.find(std::string(control_name(id)));
        return it == values.end() ? std::string() : it->second;
    }
    void select_option(int mode) override { option = mode; }

    bool shown = false;
    int option = -99;
    std::map<std::string, std::string> values;

  private:
    const FormLayout& layout_;
    Log& log_;
    std::map<ControlId, std::unique_ptr<MemoryTextBox>> boxes_;
};

class MemoryFrontEnd : public FrontEnd {
  public:
    std::unique_ptr<FormWindow> create_form(const FormLayout& layout, FormEvents&) override {
        auto f = std::make_unique<MemoryForm>(layout, log);
        forms[static_cast<std::size_t>(layout.id)] = f.get();
        log.push_back(layout.name + " created");
        return f;
    }
    void start_timer(int interval_ms, std::function<void()> t) override {
        log.push_back("timer " + std::to_string(interval_ms));
        tick = std::move(t);
    }
    Messages& messages() override { return recorded; }
    void end_program() override { log.push_back("end"); }

    // The timer's one tick, as the event loop would run it.
    void run_tick() {
        ASSERT_TRUE(tick) << "no timer armed";
        auto t = std::move(tick);
        tick = nullptr;
        t();
    }
    MemoryForm* form(FormId id) const { return forms[static_cast<std::size_t>(id)]; }

    // A file dialog notes its title and folder and answers with the next
    // file of the test's choice, or with a cancel where none is left.
    std::optional<std::filesystem::path> open_file(const FileDialog& d) override {
        return answer("open", d);
    }
    std::optional<std::filesystem::path> save_file(const FileDialog& d) override {
        return answer("save", d);
    }
    void set_clipboard_text(std::string_view text) override { clipboard = std::string(text); }
    void show_titled(std::string_view title, std::string_view text) override {
        titled.push_back(std::string(title) + ": " + std::string(text));
    }

    Log log;
    RecordingMessages recorded;
    std::vector<std::filesystem::path> files_to_choose;
    std::vector<FileDialog> dialogs;
    std::string clipboard;
    std::vector<std::string> titled;
    std::function<void()> tick;
    MemoryForm* forms[std::size(kAllForms)] = {};

  private:
    std::optional<std::filesystem::path> answer(const char* kind, const FileDialog& d) {
        log.push_back(std::string(kind) + " dialog " + d.title);
        dialogs.push_back(d);
        if (files_to_choose.empty()) return std::nullopt;
        std::filesystem::path f = files_to_choose.front();
        files_to_choose.erase(files_to_choose.begin());
        return f;
    }
};

}  // namespace fsf::forms
