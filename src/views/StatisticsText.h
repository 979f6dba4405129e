// The analysis statistics as the editor and the analysis screen write them.
#pragma once

#include <cstdint>
#include <string>

// "1234 ( 56 words )": the placed characters and words. Any thread.
std::string countText(int32_t chars, int32_t words);
// "45.67 %": the covered fraction (0 to 1) as a percentage, the product taken in single
// precision, two decimals. Any thread.
std::string rateText(float rate);
