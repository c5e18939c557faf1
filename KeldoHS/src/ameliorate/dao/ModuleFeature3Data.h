// A "feature3" message: one download of the download assistant (type 101).
#pragma once

#include "ameliorate/dao/FeatureData.h"

class ModuleFeature3Data : public FeatureData {
public:
    ModuleFeature3Data() { m_nType = 101; }
    void Write(std::ofstream& logStream) override;

    StdString m_strFileName;
    StdString m_strUrl;
    StdString m_strDownloadSize;
    StdString m_strDownloadStartTime;
    StdString m_strDownloadTime;
    StdString m_strDownloadStatus;
    StdString m_strFrom;
    StdString m_strTimeZone;  // set by Write

private:
    void SetTimeZone();
};
