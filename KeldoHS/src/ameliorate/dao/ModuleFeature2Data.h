// A "feature2" message: a module and a function of it (type 99).
#pragma once

#include "ameliorate/dao/FeatureData.h"

class ModuleFeature2Data : public FeatureData {
public:
    ModuleFeature2Data() { m_nType = 99; }
    void Write(std::ofstream& logStream) override;

    StdString m_strModule;
    StdString m_strFun;
};
