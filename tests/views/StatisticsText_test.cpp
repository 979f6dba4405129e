// The statistics texts that the editor and the analysis screen draw.
#include "StatisticsText.h"

#include <gtest/gtest.h>

// The editor's cases: the percentage rounds to two decimals, up to 100.00 just below 1.
TEST(StatisticsText, CountAndRateAsTheEditorShowsThem) {
    struct Case {
        int chars, words;
        float rate;
        const char* count;
        const char* painted;
    };
    const Case cases[] = {
        {1520, 37, 0.5f, "1520 ( 37 words )", "50.00 %"},
        {0, 0, 0.123456f, "0 ( 0 words )", "12.35 %"},
        {2147483647, 1, 0.99999f, "2147483647 ( 1 words )", "100.00 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countText(c.chars, c.words), c.count);
        EXPECT_EQ(rateText(c.rate), c.painted) << c.rate;
    }
}
