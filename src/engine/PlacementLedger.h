// What the last glyphs handed to the writer added to the run's statistics.
#pragma once

#include "ofxTarsinoDBInput.h"

#include <cassert>
#include <cstdint>
#include <vector>

// A ring of the statistics each pushed glyph added, for the glyphs the writer may not
// have stored yet: the writer stores in push order and holds at most queueLimit queued
// plus one batch in flight, so the unstored glyphs are always among the last `capacity`
// pushed. When a store fails, the run takes their share back out of the statistics,
// which then count only what the file holds. Sized once per run; no allocation per
// glyph. Worker thread only.
class PlacementLedger {
public:
    static constexpr uint64_t capacity = 4096;
    static_assert(capacity >= ofxTarsinoDBInput::queueLimit + ofxTarsinoDBInput::batchSize + 2,
                  "the ring must hold every glyph the writer can still hold");

    struct Totals {
        int64_t chars = 0;       // UTF-16 code units of the texts
        int64_t inkCells = 0;    // coverage cells the glyphs set
        int32_t words = 0;       // words among them
        int32_t countdowns = 0;  // words that lowered wordCount
    };

    // Empties the ring, allocating it on first use.
    void reset() {
        entries_.assign(capacity, Entry{});
        pushed_ = 0;
    }
    void release() { std::vector<Entry>().swap(entries_); }

    void add(int chars, int inkCells, bool word, bool countdown) {
        assert(entries_.size() == capacity && "reset before the first glyph");
        entries_[pushed_ % capacity] = Entry{chars, inkCells, word, countdown};
        ++pushed_;
    }

    // The sum over the glyphs pushed after the first `stored`.
    Totals after(uint64_t stored) const {
        Totals t;
        if (stored >= pushed_) return t;
        assert(pushed_ - stored <= capacity && "more unstored glyphs than the ring holds");
        const uint64_t first = pushed_ - stored > capacity ? pushed_ - capacity : stored;
        for (uint64_t i = first; i < pushed_; ++i) {
            const Entry& e = entries_[i % capacity];
            t.chars += e.chars;
            t.inkCells += e.inkCells;
            t.words += e.word ? 1 : 0;
            t.countdowns += e.countdown ? 1 : 0;
        }
        return t;
    }

private:
    struct Entry {
        int chars = 0;
        int inkCells = 0;
        bool word = false;
        bool countdown = false;
    };
    std::vector<Entry> entries_;
    uint64_t pushed_ = 0;
};
