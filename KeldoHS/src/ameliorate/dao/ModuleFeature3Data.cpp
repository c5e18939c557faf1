#include "ameliorate/dao/ModuleFeature3Data.h"

// The zone as the collector reads it: 28800 + (UTC calendar time read as
// local time - local calendar time), both through mktime; 0 for a zone
// eight hours east of UTC.
void ModuleFeature3Data::SetTimeZone() {
    time_t now = Now();
    struct tm utc {};
    struct tm local {};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    long long a = static_cast<long long>(mktime(&utc));
    long long b = static_cast<long long>(mktime(&local));
    m_strTimeZone.Format(u"%d", static_cast<int>(28800 + (a - b)));
}

void ModuleFeature3Data::Write(std::ofstream& logStream) {
    CompleteUserName();
    SetSecondsTime();
    SetTimeZone();
    std::string line = TypeText();
    for (const StdString* field :
         {&m_strFileName, &m_strUrl, &m_strDownloadSize, &m_strDownloadStartTime, &m_strDownloadTime,
          &m_strDownloadStatus, &m_strFrom, &m_strTime, &m_strTimeZone, &m_strUserName})
        AppendSkippable(line, *field);
    WriteLine(logStream, line);
}
