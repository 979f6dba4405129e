// Text conversion, the kit's clock and its per-thread random numbers.
#pragma once

#include <cstdint>
#include <string>

// Narrow text is UTF-8 on this platform; wide text is UTF-16 code units.
// toWide and toNarrow never fail: malformed input becomes U+FFFD (wide) or
// "?" (narrow) for each bad sequence, so a path is never silently cut.
std::u16string toWide(const std::string& utf8);
std::string toNarrow(const std::u16string& utf16);

// Strict forms: false (and an empty result) when the input is not well formed.
bool utf8ToUtf16(const std::string& utf8, std::u16string& out);
bool utf16ToUtf8(const std::u16string& utf16, std::string& out);

// Milliseconds since the kit's clock started (the first call in the process).
uint64_t elapsedMillis();

// The random generator belongs to the calling thread: each thread seeds and draws
// from its own state, so threads never share (or race on) a generator.
void seedRandom();               // from the clock
void seedRandom(uint32_t seed);  // fixed, for reproducible runs
// Uniform in [-1, 1).
float randomSigned();
// The C library's rand() range: 0 to 32767.
int threadRand();
