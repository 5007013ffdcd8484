// How every layer reports a step that can fail: either the value it produced
// or the reason it failed, in words a user can read. Nothing throws across a
// layer; the caller checks the outcome and passes the reason on or shows it.
//
//   Outcome<Settings> read_settings(...);   // a value or a reason
//   Outcome<> write_file(...);              // nothing, or a reason
//   return Failure{"the file is empty"};
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace fsf {

// Why a step failed. `reason` is complete and fit to show ("Permission
// denied", "the box LAT_D is empty"); callers add where it happened.
struct Failure {
    std::string reason;
};

// A value of T, or the reason there is none. `Reason` is Failure except where
// a caller must tell failures apart by more than their message (a missing
// file versus one that may not be read).
template <class T = void, class Reason = Failure>
class [[nodiscard]] Outcome {
  public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Reason reason) : state_(std::in_place_index<1>, std::move(reason)) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool failed() const { return state_.index() != 0; }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Reason& failure() const { return std::get<1>(state_); }

  private:
    std::variant<T, Reason> state_;
};

// A step that produces no value: success, or the reason it failed.
template <class Reason>
class [[nodiscard]] Outcome<void, Reason> {
  public:
    Outcome() = default;
    Outcome(Reason reason) : reason_(std::move(reason)), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    bool failed() const { return failed_; }
    const Reason& failure() const { return reason_; }

  private:
    Reason reason_{};
    bool failed_ = false;
};

// The reason of a failed step, for messages: `outcome.failure().reason`. It
// also works for richer reason types that keep their message in `reason`.
template <class T, class Reason>
const std::string& reason_of(const Outcome<T, Reason>& outcome) {
    return outcome.failure().reason;
}

}  // namespace fsf
