// search_selector.xml in the root folder: the index fields and words the
// searches use, and the configured search types ("searchbigtype"), read
// once while the configuration loads. So far only the search types are
// read; the searches add the rest.
#pragma once

#include <string>
#include <vector>

// One configured search type: the element name that profiles use, the
// index field and the Chinese and English display names; narrow GBK texts.
struct SearchBigType {
    std::string type;
    std::string field;
    std::string zh;
    std::string en;
};

class SearchFieldConfig {
public:
    // Created empty on the first call, during configuration loading.
    static SearchFieldConfig* GetInstance();
    // Adds what the file holds to what was read before. A file that does
    // not load or has no root adds nothing and is not logged; false then.
    bool Load(const std::string& path);
    // The search types in file order.
    std::vector<SearchBigType> GetSearchBigTypes() const { return m_vtBigTypes; }

private:
    std::vector<SearchBigType> m_vtBigTypes;
};
