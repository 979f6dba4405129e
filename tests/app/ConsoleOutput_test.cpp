// Progress lines reach a file or a pipe as each one ends, not when the program does.
#include "ConsoleOutput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {
// In a child process: standard output into a file, then one progress line, read back
// from the file while the stream is still open and unflushed.
[[noreturn]] void writeALineAndReadItBack(const std::string& file) {
    if (!std::freopen(file.c_str(), "w", stdout)) exitChildProcess(2);
    lineBufferStandardOutput();
    std::printf("DB INSERTED %i\n", 30);
    std::ifstream in(file);
    const std::string seen{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "seen: [%s]\n", seen.c_str());
    exitChildProcess(seen == "DB INSERTED 30\n" ? 0 : 1);
}
}  // namespace

TEST(ConsoleOutput, EachLineIsOutAsSoonAsItEndsIntoAFile) {
    TempDir dir;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writeALineAndReadItBack(dir.file("out.txt")), ::testing::ExitedWithCode(0), "seen: \\[DB INSERTED 30");
}
