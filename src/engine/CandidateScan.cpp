// The candidate scan: testing one candidate, the rows in the scan's order, the shared parts.
#include "CandidateScan.h"

#include <algorithm>
#include <cstring>

CandidateScan::CandidateScan(const Picture& picture, const Glyph& glyph, int gridStep, int colorRange)
    : picture_(picture), glyph_(glyph), gridStep_(gridStep), colorRange_(colorRange) {}

bool CandidateScan::colorSpreadFits(int squaredSpread, int c) {
    // The squared spread is at most 3 × 255² = 195,075, below 58³: clamping c to ±64
    // changes no outcome and keeps the cube small for any c.
    const int64_t cc = std::clamp(c, -64, 64);
    return static_cast<int64_t>(squaredSpread) <= cc * cc * cc;
}

int CandidateScan::columnsToNextFree(const unsigned char* cell, int limit, int p) {
    // Only a run longer than one grid step lets the scan jump further than its next column.
    if (limit < p || !cell[p]) return p;
    const void* free = std::memchr(cell + p + 1, 0, static_cast<size_t>(limit - p));
    if (!free) return limit + 1;
    const auto distance = static_cast<int>(static_cast<const unsigned char*>(free) - cell);
    return (distance + p - 1) / p * p;
}

bool CandidateScan::testCandidate(int base, int inkCount, Candidate& found, const unsigned char*& coveredCell) const {
    const int* offsets = glyph_.testOrder;
    const unsigned char* cov = picture_.coverage + base;
    coveredCell = nullptr;
    // Whether a candidate passes does not depend on the order of its cells (the spread
    // only grows), so the cheap coverage test runs over the first cells alone: on a
    // covered picture it fails most candidates there. A large glyph on a free picture
    // fails on its colours after a few cells; the rest of its cells are tested for both
    // at once, rather than for coverage all over first.
    constexpr int coverageFirst = 32;
    const int early = std::min(inkCount, coverageFirst);
    for (int k = 0; k < early; ++k) {
        if (cov[offsets[k]]) {
            coveredCell = cov + offsets[k];
            return false;
        }
    }
    const unsigned char* rgb = picture_.sourceRgb + static_cast<size_t>(base) * 3;
    const unsigned char* first = rgb + static_cast<size_t>(offsets[0]) * 3;
    int rmin = first[0], rmax = first[0];
    int gmin = first[1], gmax = first[1];
    int bmin = first[2], bmax = first[2];
    int spread = 0;
    for (int k = 1; k < inkCount; ++k) {
        if (k >= early && cov[offsets[k]]) {
            coveredCell = cov + offsets[k];
            return false;
        }
        const unsigned char* p = rgb + static_cast<size_t>(offsets[k]) * 3;
        rmin = std::min<int>(rmin, p[0]);
        rmax = std::max<int>(rmax, p[0]);
        gmin = std::min<int>(gmin, p[1]);
        gmax = std::max<int>(gmax, p[1]);
        bmin = std::min<int>(bmin, p[2]);
        bmax = std::max<int>(bmax, p[2]);
        const int dr = rmin - rmax, dg = gmin - gmax, db = bmin - bmax;
        spread = dr * dr + dg * dg + db * db;
        if (!colorSpreadFits(spread, colorRange_)) return false;
    }
    found.mins[0] = rmin;
    found.maxs[0] = rmax;
    found.mins[1] = gmin;
    found.maxs[1] = gmax;
    found.mins[2] = bmin;
    found.maxs[2] = bmax;
    found.squaredSpread = spread;
    return true;
}

// The rows a scan visits, in its order: l0, l0 + p, ... up to the last row that holds the
// glyph, then l0 % p, l0 % p + p, ... below l0.
struct CandidateScan::ScanOrder {
    int l0, p, upper, total;
    ScanOrder(int l0_, int p_, int lastRow) : l0(l0_), p(p_) {
        upper = lastRow >= l0 ? (lastRow - l0) / p + 1 : 0;
        total = upper + (l0 - l0 % p) / p;
    }
    int row(int i) const { return i < upper ? l0 + i * p : l0 % p + (i - upper) * p; }
};

// A long scan cut into parts of whole rows in the scan's order, shared with the helpers.
// The earliest part with a passing candidate holds the scan's answer, so a part gives up
// once an earlier one has found one.
struct CandidateScan::ScanJob {
    static constexpr int maxParts = 64;
    const CandidateScan* scan;
    const ScanOrder* order;
    int k, inkCount, m0, rowsPerPart;
    std::atomic<int> best{maxParts};
    Candidate found[maxParts];
    uint64_t tested[maxParts] = {};
};

bool CandidateScan::scanRows(const ScanOrder& order, int first, int end, int k, int inkCount, int m0,
                             Candidate& found, uint64_t& tested, const std::atomic<int>* stop, int part) const {
    const int w = picture_.width, p = gridStep_;
    for (int i = first; i < end; ++i) {
        if (stop && stop->load(std::memory_order_relaxed) < part) return false;
        const int l = order.row(i);
        for (int m = m0; m <= w - k;) {
            ++tested;
            const unsigned char* covered;
            if (testCandidate(l * w + m, inkCount, found, covered)) {
                found.m = m;
                found.l = l;
                return true;
            }
            // A candidate whose ink cell lands on a covered cell fails, and so does every
            // later one whose same ink cell lands in the run of covered cells after it.
            m += covered ? columnsToNextFree(covered, w - k - m, p) : p;
        }
    }
    return false;
}

void CandidateScan::scanPart(void* context, int part) {
    ScanJob& job = *static_cast<ScanJob*>(context);
    const int first = part * job.rowsPerPart;
    const int end = std::min(first + job.rowsPerPart, job.order->total);
    if (job.scan->scanRows(*job.order, first, end, job.k, job.inkCount, job.m0, job.found[part], job.tested[part],
                           &job.best, part)) {
        int best = job.best.load();
        while (part < best && !job.best.compare_exchange_weak(best, part)) {
        }
    }
}

bool CandidateScan::run(int m0, int l0, ScanPool& pool, Candidate& found) {
    candidates_ = 0;
    shared_ = false;
    const int w = picture_.width, h = picture_.height, p = gridStep_;
    const int k = glyph_.k, hb = glyph_.hb, inkCount = glyph_.inkCount;
    if (k > w || hb > h || inkCount <= 0) return false;
    const ScanOrder order(l0, p, h - hb);
    const int64_t columns = (w - k - m0) / p + 1;
    // Short scans stay on this thread: handing out parts costs more than they take.
    constexpr int64_t minParallelCandidates = 20000;
    if (pool.helpers() == 0 || int64_t(order.total) * columns < minParallelCandidates || order.total < 2) {
        return scanRows(order, 0, order.total, k, inkCount, m0, found, candidates_, nullptr, 0);
    }
    ScanJob job;
    job.scan = this;
    job.order = &order;
    job.k = k;
    job.inkCount = inkCount;
    job.m0 = m0;
    const int parts = std::min<int>(ScanJob::maxParts, std::min(order.total, 8 * (pool.helpers() + 1)));
    job.rowsPerPart = (order.total + parts - 1) / parts;
    const int used = (order.total + job.rowsPerPart - 1) / job.rowsPerPart;
    pool.run(used, &CandidateScan::scanPart, &job);
    shared_ = true;
    for (int i = 0; i < used; ++i) candidates_ += job.tested[i];
    const int best = job.best.load();
    if (best >= used) return false;
    found = job.found[best];
    return true;
}
