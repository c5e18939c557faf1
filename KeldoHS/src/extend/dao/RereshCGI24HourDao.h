// The 24-hour refresher of server paths and shell messages. Not built yet:
// the stand-in only logs.
#pragma once

class RereshCGI24HourDao {
public:
    static RereshCGI24HourDao* GetInstance();
    void Configure();
    void Stop();
};
