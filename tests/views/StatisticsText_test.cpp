// The statistics texts that the editor and the analysis screen draw.
#include "StatisticsText.h"

#include <gtest/gtest.h>

// The percentage is rounded, not cut: just below 1 it already shows 100.00 %.
TEST(StatisticsText, CountAndRateAsShown) {
    struct Case {
        int chars, words;
        float rate;
        const char* count;
        const char* painted;
    };
    const Case cases[] = {
        {1234, 56, 0.4567f, "1234 ( 56 words )", "45.67 %"},
        {0, 0, 0.0f, "0 ( 0 words )", "0.00 %"},
        {7, 0, 1.0f, "7 ( 0 words )", "100.00 %"},
        {-1, 3, 0.00004f, "-1 ( 3 words )", "0.00 %"},
        {1, 0, 0.5f, "1 ( 0 words )", "50.00 %"},
        {2, 1, 0.123456f, "2 ( 1 words )", "12.35 %"},
        {3, 2, 0.99999f, "3 ( 2 words )", "100.00 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countText(c.chars, c.words), c.count);
        EXPECT_EQ(rateText(c.rate), c.painted) << c.rate;
    }
}
