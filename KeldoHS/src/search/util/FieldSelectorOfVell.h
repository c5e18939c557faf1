// The field selector the searches pass when they load a hit's document: only
// the stored fields of search_selector.xml are read from the index.
#pragma once

#include <CLucene.h>
#include <CLucene/document/FieldSelector.h>

class FieldSelectorOfVell : public lucene::document::FieldSelector {
public:
    ~FieldSelectorOfVell() override;
    // LOAD for a configured stored field, else NO_LOAD.
    FieldSelectorResult accept(const TCHAR* fieldName) const override;
};
