// An environment variable set to a default for a scope.
#include "ScopedEnvDefault.h"

#include <cstdlib>

ScopedEnvDefault::ScopedEnvDefault(const char* name, const char* value) : name_(name) {
    if (std::getenv(name)) return;
    applied_ = setenv(name, value, 0) == 0;
}

ScopedEnvDefault::~ScopedEnvDefault() {
    if (applied_) unsetenv(name_.c_str());
}
