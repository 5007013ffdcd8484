// What the start-up tests share: a directory of their own standing in for the
// program's directory, and the three data-entry forms as boxes in memory,
// each wired to its real check as a form wires it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "scratch_directory.h"
#include "startup.h"

namespace fsf::test {

// A program's own directory for one test, into which the test writes the
// files that the start-up reads.
class ProgramDirectory : public ScratchDirectory {
  public:
    ProgramDirectory() : ScratchDirectory("startup") {}

    // Writes the bytes exactly as given, no line ends added or changed.
    void write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(path() / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) ADD_FAILURE() << "could not write " << name;
    }
};

// One write into a box by the code under test (not the checks' own
// rewriting of their box).
struct BoxWrite {
    DataForm form;
    std::string box;
    std::string text;
    bool operator==(const BoxWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const BoxWrite& w) {
    return os << form_name(w.form) << "." << w.box << " <- '" << w.text << "'";
}

// The three forms, loaded hidden box by box as they are first reached.
class TestForms : public FormBoxes {
  public:
    TestForms(CalculationCase& c, Messages& messages) : c_(c), messages_(messages) {}

    Box& box(DataForm form, ControlId id) override {
        const std::string_view name = control_name(id);
        auto key = std::make_pair(form, std::string(name));
        auto it = boxes_.find(key);
        if (it == boxes_.end()) {
            BoxCheck check = box_check(form, id, c_, messages_);
            if (!check) ADD_FAILURE() << form_name(form) << " has no box " << name;
            it =
                boxes_
                    .emplace(key, std::make_unique<LoggedBox>(std::move(check), form, name, writes))
                    .first;
        }
        return *it->second;
    }

    // The box's text; a box never reached is empty, as on a fresh form.
    std::string text(DataForm form, std::string_view name) const {
        auto it = boxes_.find(std::make_pair(form, std::string(name)));
        return it == boxes_.end() ? std::string() : it->second->text();
    }

    // Every box reached so far with its text.
    std::map<std::pair<DataForm, std::string>, std::string> texts() const {
        std::map<std::pair<DataForm, std::string>, std::string> out;
        for (const auto& [key, b] : boxes_) out[key] = b->text();
        return out;
    }

    std::vector<BoxWrite> writes;

  private:
    class LoggedBox : public Box {
      public:
        LoggedBox(BoxCheck check, DataForm form, std::string_view name, std::vector<BoxWrite>& log)
            : form_(form), name_(name), log_(log) {
            inner_.set_check(std::move(check));
        }
        std::string text() const override { return inner_.text(); }
        void set_text(std::string_view text) override {
            log_.push_back({form_, name_, std::string(text)});
            inner_.set_text(text);
        }

      private:
        MemoryBox inner_;
        DataForm form_;
        std::string name_;
        std::vector<BoxWrite>& log_;
    };

    CalculationCase& c_;
    Messages& messages_;
    std::map<std::pair<DataForm, std::string>, std::unique_ptr<LoggedBox>> boxes_;
};

// Everything of the calculation case, for comparing before and after.
struct CaseSnapshot {
    std::array<std::string, kFieldCount> fields;
    std::int32_t CMODE, D_YN, B_DIST;
    double PAR4;
    bool operator==(const CaseSnapshot&) const = default;
};

inline CaseSnapshot snapshot(const CalculationCase& c) {
    CaseSnapshot s{{}, c.CMODE, c.D_YN, c.B_DIST, c.PAR4};
    for (const FieldDefinition& d : field_definitions()) {
        s.fields[static_cast<std::size_t>(d.field)] = c.get(d.field);
    }
    return s;
}

inline std::string path63(std::string_view path) { return fixed_width(path, 63); }

}  // namespace fsf::test
