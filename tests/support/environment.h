// Environment variables that a test sets for itself, each put back as it
// was (or removed again) when the test's guard goes.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace fsf::test {

class EnvironmentGuard {
  public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) put(name, value);
    }

    // Sets `name` to `value`, or removes it for std::nullopt.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* before = std::getenv(name.c_str());
            saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
        }
        put(name, value);
    }

  private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
        _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
#endif
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace fsf::test
