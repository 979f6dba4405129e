// The statistics of an analysis that describe the glyph rows stored so far.
#pragma once

#include "ProjectSettings.h"

#include <cstdint>

// The four settings-row columns a run changes as it places glyphs. The writer stores
// them with each batch of rows, in the same transaction, as they stood once the batch's
// last glyph was counted; so after a crash or a failed save the settings row still
// agrees with the glyph rows, and a resumed run places no more words than remain.
struct AnalysisStatistics {
    int32_t AnalyzedCount = 0;      // placed characters, a word counting its letters
    int32_t AnalyzedWordCount = 0;  // placed words
    float AnalyzedRate = 0.0f;      // covered fraction of the analysis picture
    int32_t wordCount = 0;          // words still to place before characters

    // Read from the settings; each field is read once (they are atomics).
    static AnalysisStatistics of(const ProjectSettings& settings) {
        AnalysisStatistics s;
        s.AnalyzedCount = settings.AnalyzedCount.load();
        s.AnalyzedWordCount = settings.AnalyzedWordCount.load();
        s.AnalyzedRate = settings.AnalyzedRate.load();
        s.wordCount = settings.wordCount.load();
        return s;
    }
    void applyTo(ProjectSettings& settings) const {
        settings.AnalyzedCount = AnalyzedCount;
        settings.AnalyzedWordCount = AnalyzedWordCount;
        settings.AnalyzedRate = AnalyzedRate;
        settings.wordCount = wordCount;
    }

    bool operator==(const AnalysisStatistics& o) const {
        return AnalyzedCount == o.AnalyzedCount && AnalyzedWordCount == o.AnalyzedWordCount &&
               AnalyzedRate == o.AnalyzedRate && wordCount == o.wordCount;
    }
};
