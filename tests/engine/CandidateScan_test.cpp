// The candidate scan against the plainest reading of it: every candidate in the scan's
// order, every ink cell tested for coverage and colour, no jumps, no shared parts.
#include "CandidateScan.h"
#include "ScanPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace {

struct Picture {
    int w, h;
    std::vector<unsigned char> coverage, rgb;
};

// Covered runs along the rows, of random lengths, so that the scan's jumps over covered
// cells matter; colours in flat patches with noise, so that some places pass.
Picture randomPicture(std::mt19937& random, int w, int h, int coveredPercent) {
    Picture p{w, h, std::vector<unsigned char>(size_t(w) * h), std::vector<unsigned char>(size_t(w) * h * 3)};
    for (size_t i = 0; i < p.coverage.size();) {
        const size_t run = 1 + random() % 40;
        const unsigned char covered = int(random() % 100) < coveredPercent ? 1 : 0;
        for (size_t end = std::min(i + run, p.coverage.size()); i < end; ++i) p.coverage[i] = covered;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* c = &p.rgb[(size_t(y) * w + x) * 3];
            const int patch = (x / 16 + y / 16 * 7) * 37;
            for (int ch = 0; ch < 3; ++ch) c[ch] = static_cast<unsigned char>((patch * (ch + 1) + random() % 12) % 256);
        }
    }
    return p;
}

struct Expected {
    int m, l, squaredSpread;
    int mins[3], maxs[3];
};

// Rows l0, l0 + p, ... while the box fits, then l0 % p, ... while below l0; each row from
// m0 in steps of p; the first candidate whose every ink cell is free and whose colour
// spread over all of them passes.
std::optional<Expected> plainScan(const Picture& pic, const std::vector<int>& ink, int k, int hb, int p, int c, int m0,
                                  int l0) {
    if (k > pic.w || hb > pic.h || ink.empty()) return std::nullopt;
    std::vector<int> rows;
    for (int l = l0; l <= pic.h - hb; l += p) rows.push_back(l);
    for (int l = l0 % p; l < l0; l += p) rows.push_back(l);
    for (int l : rows) {
        for (int m = m0; m <= pic.w - k; m += p) {
            const int base = l * pic.w + m;
            Expected e{m, l, 0, {255, 255, 255}, {0, 0, 0}};
            bool free = true;
            for (int offset : ink) {
                free = free && !pic.coverage[size_t(base + offset)];
                for (int ch = 0; ch < 3; ++ch) {
                    const int v = pic.rgb[size_t(base + offset) * 3 + ch];
                    e.mins[ch] = std::min(e.mins[ch], v);
                    e.maxs[ch] = std::max(e.maxs[ch], v);
                }
            }
            for (int ch = 0; ch < 3; ++ch) e.squaredSpread += (e.maxs[ch] - e.mins[ch]) * (e.maxs[ch] - e.mins[ch]);
            if (free && int64_t(e.squaredSpread) <= int64_t(c) * c * c) return e;
        }
    }
    return std::nullopt;
}

}  // namespace

// Alone and shared with helpers, over pictures from nearly free to nearly covered, grid
// steps from 1 to 7 and tolerances from tight to loose, the scan finds the same first
// place, with the same colours, as the plain scan does.
TEST(CandidateScan, FindsThePlainScansFirstPlaceAloneOrShared) {
    ScanPool alone;
    ScanPool shared;
    shared.start(3);
    ASSERT_EQ(shared.helpers(), 3);
    std::mt19937 random(17);
    int found = 0, none = 0, sharedScans = 0;
    for (int trial = 0; trial < 240; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 120 + int(random() % 140), h = 120 + int(random() % 140);
        const Picture pic = randomPicture(random, w, h, int(random() % 100));
        const int k = 1 + int(random() % 30), hb = 1 + int(random() % 30);
        // Ink in random cells of the box, offsets into the picture in a shuffled test order.
        std::vector<int> ink;
        for (int y = 0; y < hb; ++y)
            for (int x = 0; x < k; ++x)
                if (random() % 3 == 0) ink.push_back(y * w + x);
        if (ink.empty()) ink.push_back(0);
        std::shuffle(ink.begin(), ink.end(), random);
        const int p = 1 + int(random() % 7);
        const int c = int(random() % 30);
        const int m0 = int(random() % p);
        const int l0 = h - hb > 0 ? int(random() % (h - hb)) : 0;

        const std::optional<Expected> expected = plainScan(pic, ink, k, hb, p, c, m0, l0);
        expected ? ++found : ++none;
        for (ScanPool* pool : {&alone, &shared}) {
            SCOPED_TRACE(pool == &shared ? "shared" : "alone");
            CandidateScan scan({pic.coverage.data(), pic.rgb.data(), w, h}, {ink.data(), int(ink.size()), k, hb}, p, c);
            CandidateScan::Candidate got;
            ASSERT_EQ(scan.run(m0, l0, *pool, got), expected.has_value());
            EXPECT_GT(scan.candidates(), 0u);
            if (pool == &alone) {
                EXPECT_FALSE(scan.shared());
            }
            sharedScans += scan.shared() ? 1 : 0;
            if (!expected) continue;
            EXPECT_EQ(got.m, expected->m);
            EXPECT_EQ(got.l, expected->l);
            EXPECT_EQ(got.squaredSpread, expected->squaredSpread);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(got.mins[ch], expected->mins[ch]);
                EXPECT_EQ(got.maxs[ch], expected->maxs[ch]);
            }
        }
    }
    // The cases reach both answers, and long scans were shared.
    EXPECT_GT(found, 40);
    EXPECT_GT(none, 40);
    EXPECT_GT(sharedScans, 20);
}

// A glyph wider or taller than the picture, or one without ink, has no place and reads
// nothing.
TEST(CandidateScan, AGlyphThatCannotFitHasNoPlace) {
    ScanPool pool;
    const std::vector<unsigned char> coverage(20 * 10), rgb(20 * 10 * 3);
    const int ink[] = {0};
    struct Case {
        int k, hb, inkCount;
    } cases[] = {{21, 1, 1}, {1, 11, 1}, {20, 10, 0}};
    for (const Case& c : cases) {
        CandidateScan scan({coverage.data(), rgb.data(), 20, 10}, {ink, c.inkCount, c.k, c.hb}, 1, 100);
        CandidateScan::Candidate got;
        EXPECT_FALSE(scan.run(0, 0, pool, got)) << c.k << " x " << c.hb << ", " << c.inkCount << " ink";
        EXPECT_EQ(scan.candidates(), 0u);
    }
    // The same picture takes a glyph of its own size.
    CandidateScan whole({coverage.data(), rgb.data(), 20, 10}, {ink, 1, 20, 10}, 1, 0);
    CandidateScan::Candidate got;
    EXPECT_TRUE(whole.run(0, 0, pool, got));
    EXPECT_EQ(got.m, 0);
    EXPECT_EQ(got.l, 0);
}
