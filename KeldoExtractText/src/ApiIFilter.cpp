#include "KeldoExtractText/src/ApiIFilter.h"

// Not built yet: no document type has an extractor.
bool ApiIFilter::IsSupported(const std::string&) const {
    return false;
}

// Not built yet (see IsSupported).
bool ApiIFilter::Extract(const std::string&, std::u16string&, AttributeMap&) {
    return false;
}

// Not built yet: nothing needs preparing while no type has an extractor.
bool PreProcessFile(std::string&, const std::string&) {
    return true;
}
