// What a test must know of the sanitizers it runs under.
#pragma once

namespace fsf::test {

// The address sanitizer's shadow memory alone is larger than a limit of the
// address space that a test sets on a child to see it stay small.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace fsf::test
