// An environment variable set to a default for a scope, where the user has not set it.
#pragma once

#include <string>

// Sets `name` to `value` while the object lives if the environment has no value for it,
// then removes it again; a value the user set is never touched. The environment is the
// process's: use it only while no other thread reads or writes it (start-up).
class ScopedEnvDefault {
public:
    ScopedEnvDefault(const char* name, const char* value);
    ~ScopedEnvDefault();
    ScopedEnvDefault(const ScopedEnvDefault&) = delete;
    ScopedEnvDefault& operator=(const ScopedEnvDefault&) = delete;

    // Whether the default was put in (the user had not set the variable).
    bool applied() const { return applied_; }

private:
    std::string name_;
    bool applied_ = false;
};
