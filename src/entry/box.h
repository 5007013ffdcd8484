// What a box check sees of a text box, and how it warns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fsf {

class Box {
  public:
    virtual ~Box() = default;
    virtual std::string text() const = 0;
    // Writing a different text is a change: the box's check runs at once,
    // nested inside whatever wrote it. Writing the same text runs nothing.
    // A window's box then puts its caret at the end of the text the box
    // holds once every nested check has run, so that the user's next key
    // goes on after what the check left.
    virtual void set_text(std::string_view text) = 0;
};

// Shows one text and returns when the user has pressed OK.
class Messages {
  public:
    virtual ~Messages() = default;
    virtual void show(std::string_view text) = 0;
};

// A box held in memory, whose change runs `on_change` exactly as the window's
// text box runs its check. Used by tests and by anything that drives the
// checks without a window.
class MemoryBox : public Box {
  public:
    MemoryBox() = default;
    explicit MemoryBox(std::function<void(Box&)> check) : on_change_(std::move(check)) {}
    void set_check(std::function<void(Box&)> check) { on_change_ = std::move(check); }

    std::string text() const override { return text_; }
    void set_text(std::string_view text) override {
        if (text == text_) return;
        text_ = std::string(text);
        if (on_change_) on_change_(*this);
    }

  private:
    std::string text_;
    std::function<void(Box&)> on_change_;
};

// Keeps every text shown, in order.
class RecordingMessages : public Messages {
  public:
    void show(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

}  // namespace fsf
