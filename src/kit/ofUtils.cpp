// Text conversion, the kit's clock and its per-thread random numbers.
#include "ofUtils.h"

#include <chrono>
#include <cmath>

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1, advancing i.
long decodeUtf8(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int extra;
    long cp;
    if (c < 0x80) { ++i; return c; }
    // The lead byte's high bits tell how many continuation bytes follow; its low bits start the
    // code point.
    if ((c & 0xe0) == 0xc0) { extra = 1; cp = c & 0x1f; }
    else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0f; }
    else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07; }
    else { ++i; return -1; }
    for (int k = 1; k <= extra; ++k) {
        // Stops before the offending byte so that it is decoded afresh: in E2 41, i moves by 1 and
        // the letter A survives.
        if (i + k >= s.size() || (byte(i + k) & 0xc0) != 0x80) { i += k; return -1; }
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    i += extra + 1;
    static const long minimum[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 gives 0, below 0x80), surrogates and values past U+10FFFF. i
    // is already past the sequence, so it counts as one error.
    if (cp < minimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
    return cp;
}

bool convertToUtf16(const std::string& in, std::u16string& out, bool strict) {
    out.clear();
    // Enough for every input, since no sequence yields more units than it has bytes.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        long cp = decodeUtf8(in, i);
        if (cp < 0) {
            if (strict) { out.clear(); return false; }
            cp = 0xfffd;
        }
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits over a surrogate pair: U+1F600 leaves 0xF600, giving
            // D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return true;
}

// Does not validate cp; convertToUtf8 filters out lone surrogates first. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

bool convertToUtf8(const std::u16string& in, std::string& out, bool strict) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned long u = in[i];
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < in.size() && in[i + 1] >= 0xdc00 && in[i + 1] <= 0xdfff) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // ++i skips the low half.
            appendUtf8(out, 0x10000 + ((u - 0xd800) << 10) + (in[i + 1] - 0xdc00));
            ++i;
        } else if (u >= 0xd800 && u <= 0xdfff) {
            if (strict) { out.clear(); return false; }
            out.push_back('?');
        } else {
            appendUtf8(out, u);
        }
    }
    return true;
}

using Clock = std::chrono::steady_clock;
// Taken during static initialisation, so elapsedMillis does not count from its own first call.
const Clock::time_point clockStart = Clock::now();

// The C library's classic linear congruential generator, one state per thread.
thread_local uint32_t randomState = 1;

} // namespace

std::u16string toWide(const std::string& utf8) {
    std::u16string out;
    convertToUtf16(utf8, out, false);
    return out;
}

std::string toNarrow(const std::u16string& utf16) {
    std::string out;
    convertToUtf8(utf16, out, false);
    return out;
}

bool utf8ToUtf16(const std::string& utf8, std::u16string& out) { return convertToUtf16(utf8, out, true); }
bool utf16ToUtf8(const std::u16string& utf16, std::string& out) { return convertToUtf8(utf16, out, true); }

uint64_t elapsedMillis() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clockStart).count());
}

void seedRandom() {
    // Keeps the low 32 bits of the tick count; threads that seed on the same tick draw the same
    // sequence.
    seedRandom(static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void seedRandom(uint32_t seed) { randomState = seed; }

int threadRand() {
    // Relies on unsigned wrap-around modulo 2^32. From state 1 the new state is 2745024, and the
    // draw is 41.
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7fff);
}

float randomSigned() {
    // Two draws give 30 bits, enough for an even spread over [-1, 1).
    uint32_t bits = (static_cast<uint32_t>(threadRand()) << 15) | static_cast<uint32_t>(threadRand());
    // Dividing by 2^30 in double keeps all 30 bits until the final cast: 0 maps to -1 and 2^29 to
    // 0.
    float v = static_cast<float>(bits / 1073741824.0 * 2.0 - 1.0);
    // The cast can round the largest draws up to 1.0f; the nearest float below it keeps the range
    // half-open.
    return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
}
