// One search (types 11 to 14 and 200) with the library searched.
#pragma once

#include <cstdint>

#include "ameliorate/dao/FeatureData.h"

class SearchFeatureData : public FeatureData {
public:
    SearchFeatureData() { m_nType = 11; }
    void Write(std::ofstream& logStream) override;

    StdString m_strSearchText;
    int m_nSearchNumber = 0;  // written only when above 0
    StdString m_strLibId;
    StdString m_strLibVersion;
    StdString m_strLibLanguage;
    StdString m_strLibName;
    uint64_t m_nLibSize = 0;  // bytes
    StdString m_strProductType;
    StdString m_strProductVersion;
};
