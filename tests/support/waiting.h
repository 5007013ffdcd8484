// Waiting in a test for something that must happen: a condition looked at
// again and again, never a time taken as proof that it has happened (or that
// something else has not).
#pragma once

#include <chrono>
#include <thread>

namespace fsf::test {

// How long a test waits for what must come before it gives up on it: far
// beyond what the slowest machine the tests run on needs (the sanitizers, a
// loaded machine, the whole suite held to one core), so that only what never
// comes reaches it. It says nothing of how fast anything is.
inline constexpr std::chrono::seconds kPatience{120};

// Looks at `holds` until it is true or `patience` has passed; whether it came
// true.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds patience = kPatience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace fsf::test
