/*
 * Checks that OptionalTimestamp behaves as a std::optional of Timestamp while taking no more room
 * than one double. Each sample value is stored and read back, then compared with plain timestamps,
 * optionals and the empty state; after that one object is emptied and filled again.
 */
#include "base/OptionalTimestamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Every date a file or a clock can give is kept as it is, NaNs and signed
// zeros included; only a reset or no value reads as absent, and comparisons
// go as std::optional's.
TEST(OptionalTimestamp, KeepsEveryValueAndComparesAsAnOptional)
{
    const double values[] = {0.0, -0.0, 787654321.125, -1e300, 9007199254740994.0,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (const double seconds : values) {
        SCOPED_TRACE(seconds);
        const OptionalTimestamp date(Timestamp{seconds});
        ASSERT_TRUE(date.has_value());
        // Sign and NaN are checked by themselves, since == takes -0.0 and 0.0 as equal and NaN as
        // unequal even to itself.
        EXPECT_EQ(std::signbit(date->seconds), std::signbit(seconds));
        EXPECT_EQ(std::isnan(date->seconds), std::isnan(seconds));
        if (!std::isnan(seconds)) {
            EXPECT_EQ(date->seconds, seconds);
            EXPECT_EQ(date, Timestamp{seconds});
            EXPECT_EQ(date, std::optional<Timestamp>(Timestamp{seconds}));
            EXPECT_EQ(date.optional(), std::optional<Timestamp>(Timestamp{seconds}));
        }
        // Runs for the NaN values too: a date that is not a number is still present.
        EXPECT_FALSE(date == std::nullopt);
        EXPECT_FALSE(date == OptionalTimestamp());
    }

    OptionalTimestamp date = Timestamp{5};
    EXPECT_EQ(date.value_or(Timestamp{1}).seconds, 5);
    date.reset();
    EXPECT_FALSE(date);
    EXPECT_EQ(date, std::nullopt);
    EXPECT_EQ(date, OptionalTimestamp());
    EXPECT_EQ(date, std::optional<Timestamp>());
    EXPECT_EQ(date.value_or(Timestamp{1}).seconds, 1);
    EXPECT_THROW((void)date.value(), std::bad_optional_access);
    EXPECT_EQ(OptionalTimestamp(std::optional<Timestamp>()), std::nullopt);
    date = std::optional<Timestamp>(Timestamp{7});
    EXPECT_EQ(date->seconds, 7);
    // With no room for a separate flag, absence has to be encoded in the double itself, so no
    // value in the list above may share that encoding.
    static_assert(sizeof(OptionalTimestamp) == sizeof(double));
}

}  // namespace
