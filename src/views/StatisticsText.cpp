// The analysis statistics as the editor and the analysis screen write them.
#include "StatisticsText.h"

#include <cstdio>

std::string countText(int32_t chars, int32_t words) {
    return std::to_string(chars) + " ( " + std::to_string(words) + " words )";
}

std::string rateText(float rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %%", static_cast<double>(rate * 100.0f));
    return text;
}
