// The statistics texts that the editor and the analysis screen draw.
#include "StatisticsText.h"

#include <gtest/gtest.h>

#include <utility>

// The percentage is rounded, not cut: just below 1 it already shows 100.00 %.
TEST(StatisticsText, RateRoundsToTwoDecimals) {
    const std::pair<float, const char*> cases[] = {
        {0.5f, "50.00 %"},
        {0.123456f, "12.35 %"},
        {0.99999f, "100.00 %"},
    };
    for (const auto& [rate, text] : cases) EXPECT_EQ(rateText(rate), text) << rate;
}
