// A "feature" message: a module and where it was used from (type 91). Its
// line carries no type code.
#pragma once

#include "ameliorate/dao/FeatureData.h"

class ModuleFeatureData : public FeatureData {
public:
    ModuleFeatureData() { m_nType = 91; }
    void Write(std::ofstream& logStream) override;

    StdString m_strModule;
    StdString m_strFrom;
};
