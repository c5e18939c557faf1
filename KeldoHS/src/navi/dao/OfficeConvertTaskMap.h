// The running Office-to-HTML conversions. Not built yet: the stand-in runs
// none.
#pragma once

class OfficeConvertTaskMap {
public:
    static OfficeConvertTaskMap* GetInstance();
    void TerminateAll();
};
