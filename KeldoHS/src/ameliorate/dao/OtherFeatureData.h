// A record without fields of its own; the producer sets the type code.
#pragma once

#include "ameliorate/dao/FeatureData.h"

class OtherFeatureData : public FeatureData {
public:
    void Write(std::ofstream& logStream) override;
};
