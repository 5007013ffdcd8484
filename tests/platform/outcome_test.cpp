// The one way a step reports failure: a value or the reason, never both,
// and values that can only be moved travel through it.
#include "outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fsf {
namespace {

// Both returns rely on implicit conversion: a Failure becomes the failed state, a string the
// value.
Outcome<std::string> named(bool good) {
    if (!good) return Failure{"no name"};
    return std::string("LAT_D");
}

// Value and reason are both text here, so the outcome has to remember which of the two it was
// given; "LAT_D" must not read as a failure.
TEST(Outcome, HoldsTheValueOrTheReasonAndAStringValueIsNoReason) {
    auto good = named(true);
    ASSERT_TRUE(good);
    EXPECT_FALSE(good.failed());
    EXPECT_EQ(*good, "LAT_D");
    EXPECT_EQ(good->size(), 5u);

    auto bad = named(false);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.failed());
    EXPECT_EQ(reason_of(bad), "no name");
    // Asking a failure for its value throws instead of yielding an empty string; the cast to void
    // discards the result, as only the throw matters.
    EXPECT_THROW((void)bad.value(), std::bad_variant_access);
}

TEST(Outcome, MovesAValueThatCannotBeCopied) {
    Outcome<std::unique_ptr<int>> made(std::make_unique<int>(7));
    ASSERT_TRUE(made);
    // Moving the outcome first lets the dereference hand over the pointer; a copy would not
    // compile for unique_ptr.
    std::unique_ptr<int> taken = *std::move(made);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
}

TEST(Outcome, AStepThatMakesNothingIsDoneOrSaysWhyNot) {
    // With no value to carry, default construction already means success.
    Outcome<> done;
    EXPECT_TRUE(done);
    Outcome<> refused = Failure{"disk full"};
    ASSERT_FALSE(refused);
    EXPECT_EQ(reason_of(refused), "disk full");
}

// Callers branch on kind, while reason supplies the text that reason_of returns.
struct Refusal {
    enum class Kind { missing, unreadable } kind;
    std::string reason;
};

TEST(Outcome, CarriesARicherReasonWhereCallersTellFailuresApart) {
    Outcome<int, Refusal> opened = Refusal{Refusal::Kind::missing, "No such file"};
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.failure().kind, Refusal::Kind::missing);
    EXPECT_EQ(reason_of(opened), "No such file");

    Outcome<void, Refusal> unread = Refusal{Refusal::Kind::unreadable, "Permission denied"};
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.failure().kind, Refusal::Kind::unreadable);
    EXPECT_EQ(reason_of(unread), "Permission denied");
}

}  // namespace
}  // namespace fsf
