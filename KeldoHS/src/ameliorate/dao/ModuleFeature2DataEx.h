// A "feature2" message about one published node of a resource (type 100).
#pragma once

#include "ameliorate/dao/FeatureData.h"

class ModuleFeature2DataEx : public FeatureData {
public:
    ModuleFeature2DataEx() { m_nType = 100; }
    void Write(std::ofstream& logStream) override;

    StdString m_strModule;
    StdString m_strFun;
    StdString m_strNid;
    StdString m_strResourceId;
    StdString m_strPublishedNodeId;
    StdString m_strVersion;
};
