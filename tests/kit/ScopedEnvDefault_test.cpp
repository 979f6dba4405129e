// A default for an environment variable lasts for its scope and never overrides the user.
#include "ScopedEnvDefault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
const char* const kName = "RIVOZEVOVO_TEST_DEFAULT";

std::string value() {
    const char* v = std::getenv(kName);
    return v ? v : "(unset)";
}
}  // namespace

TEST(ScopedEnvDefault, AppliesOnlyWhereUnsetAndGivesTheEnvironmentBack) {
    struct Case {
        const char* user;  // null: the user has not set it
        const char* inside;
        const char* after;
    };
    const Case cases[] = {{nullptr, "0", "(unset)"}, {"4", "4", "4"}, {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "unset");
        if (c.user) setenv(kName, c.user, 1);
        else unsetenv(kName);
        {
            ScopedEnvDefault scoped(kName, "0");
            EXPECT_EQ(scoped.applied(), c.user == nullptr);
            EXPECT_EQ(value(), c.inside);
        }
        EXPECT_EQ(value(), c.after);
    }
    unsetenv(kName);
}
