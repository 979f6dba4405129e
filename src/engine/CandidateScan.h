// The candidate scan of a placement step: the first place on the grid where the tried
// glyph's ink falls on no covered cell and the source colours under it lie close enough.
#pragma once

#include "ScanPool.h"

#include <atomic>
#include <cstdint>

// One scan of one tried size, made on the worker's stack and used once. It borrows the
// worker's picture (coverage and source colours) and the glyph's ink cells, only reads
// them and owns nothing; the worker changes none of them while a scan runs. The worker
// thread runs it; a long scan is cut into parts of whole rows that the pool's helpers
// scan too, each part writing only its own result and count, which the worker reads
// once the pool has returned.
class CandidateScan {
public:
    // A place that passed: column m and row l of the ink box's top-left cell, the
    // smallest and largest red, green and blue under its ink, and the squared spread.
    struct Candidate {
        int m = 0, l = 0;
        int mins[3] = {0, 0, 0};
        int maxs[3] = {0, 0, 0};
        int squaredSpread = 0;
    };

    // The picture, W × H: coverage cell (x, y) at y × W + x (1 covered), its source
    // red, green and blue at 3 × that.
    struct Picture {
        const unsigned char* coverage = nullptr;
        const unsigned char* sourceRgb = nullptr;
        int width = 0, height = 0;
    };

    // The tried glyph: its ink box of k × hb cells and its inkCount ink cells as offsets
    // into the picture from the box's top-left cell, in the order a candidate tests them.
    struct Glyph {
        const int* testOrder = nullptr;
        int inkCount = 0;
        int k = 0, hb = 0;
    };

    // A scan on a grid of step gridStep (P, at least 1) with colour tolerance colorRange.
    CandidateScan(const Picture& picture, const Glyph& glyph, int gridStep, int colorRange);

    // The first passing candidate in the scan's order: rows l0, l0 + P, ... down to the
    // last row that holds the box, then l0 % P, l0 % P + P, ... before l0; each row from
    // column m0 in steps of P. A glyph larger than the picture, or without ink, has none.
    // Scans of many candidates are shared with the pool's helpers; the answer is the one
    // a single thread would find. The pool's posting thread only.
    bool run(int m0, int l0, ScanPool& pool, Candidate& found);
    // What the last run did, for the profile: candidates tested, and whether it was shared.
    uint64_t candidates() const { return candidates_; }
    bool shared() const { return shared_; }

    // Whether a squared colour spread passes tolerance c (compared with c cubed, without
    // overflow for any c).
    static bool colorSpreadFits(int squaredSpread, int c);
    // How many columns the scan may move on from a candidate whose ink cell `cell` is
    // covered, on a grid of step p with `limit` columns left to its row's last candidate:
    // a multiple of p such that every candidate passed over has that ink cell covered too
    // (more than limit when none is left). cell[0] is covered; cell[1..limit] must lie in
    // the same row of the coverage.
    static int columnsToNextFree(const unsigned char* cell, int limit, int p);

private:
    struct ScanOrder;
    struct ScanJob;
    // The first passing candidate in rows [first, end) of the scan's order, each row
    // scanned from column m0; gives up (false) when *stop, checked between rows, is below
    // part. Counts the candidates it tests into tested. Any thread; reads only.
    bool scanRows(const ScanOrder& order, int first, int end, int k, int inkCount, int m0, Candidate& found,
                  uint64_t& tested, const std::atomic<int>* stop, int part) const;
    static void scanPart(void* job, int part);
    // Whether the candidate at picture cell base passes; a failing one leaves in
    // coveredCell its first covered ink cell found, or null when its colours failed.
    bool testCandidate(int base, int inkCount, Candidate& found, const unsigned char*& coveredCell) const;

    Picture picture_;
    Glyph glyph_;
    int gridStep_;
    int colorRange_;
    uint64_t candidates_ = 0;
    bool shared_ = false;
};
