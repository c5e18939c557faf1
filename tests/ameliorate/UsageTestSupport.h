// Clocks and time zones for the usage-log tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

// 5 March 2013, noon local time.
inline time_t FixedClock() {
    struct tm t {};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

inline std::string FixedSeconds() {
    return std::to_string(static_cast<unsigned long long>(FixedClock()));
}

inline std::string Today() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char text[32];
    snprintf(text, sizeof text, "%4d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

// The process runs in the given zone while the object lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        const char* old = getenv("TZ");
        m_bHad = old != nullptr;
        if (old) m_strOld = old;
        Set(tz);
    }
    ~ScopedTimeZone() {
        if (m_bHad)
            setenv("TZ", m_strOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void Set(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool m_bHad = false;
    std::string m_strOld;
};
