// One topic view (type 2) with the library it belongs to.
#pragma once

#include <cstdint>

#include "ameliorate/dao/FeatureData.h"

class TopicFeatureData : public FeatureData {
public:
    TopicFeatureData() { m_nType = 2; }
    void Write(std::ofstream& logStream) override;

    StdString m_strTopicId;
    StdString m_strLibId;
    StdString m_strLibVersion;
    StdString m_strLibLanguage;
    StdString m_strLibName;
    uint64_t m_nLibSize = 0;  // bytes
    StdString m_strProductType;
    StdString m_strProductVersion;
};
