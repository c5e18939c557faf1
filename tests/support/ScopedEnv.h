// Sets (or unsets) an environment variable while the object lives, then puts
// back what was there.
#pragma once

#include <cstdlib>
#include <string>

class ScopedEnv {
public:
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_bHad = old != nullptr;
        if (old) m_strOld = old;
        Set(value);
    }
    ~ScopedEnv() { Set(m_bHad ? m_strOld.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_strOld;
    bool m_bHad = false;
};
