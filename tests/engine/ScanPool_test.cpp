// The scan's helper threads: every part runs once per job, and the caller sees its effects.
#include "ScanPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct Counts {
    std::vector<int> perPart;  // written by whichever thread takes the part
    std::atomic<int> total{0};
};

void countPart(void* context, int part) {
    auto& counts = *static_cast<Counts*>(context);
    ++counts.perPart[part];
    counts.total.fetch_add(1);
}

}  // namespace

TEST(ScanPool, EveryPartRunsOnceAndIsSeenByTheCaller) {
    for (int helpers : {0, 1, 3}) {
        SCOPED_TRACE(helpers);
        ScanPool pool;
        pool.start(helpers);
        EXPECT_EQ(pool.helpers(), helpers);
        // Many short jobs in a row: a helper that wakes late must neither miss nor repeat one.
        for (int job = 0; job < 300; ++job) {
            const int parts = 1 + job % 17;
            Counts counts;
            counts.perPart.assign(parts, 0);
            pool.run(parts, &countPart, &counts);
            ASSERT_EQ(counts.total.load(), parts) << "job " << job;
            for (int part = 0; part < parts; ++part) ASSERT_EQ(counts.perPart[part], 1) << "job " << job;
        }
        pool.stop();
        EXPECT_EQ(pool.helpers(), 0);
        pool.start(helpers);  // a later run starts it again
        Counts again;
        again.perPart.assign(5, 0);
        pool.run(5, &countPart, &again);
        EXPECT_EQ(again.total.load(), 5);
    }
}
