// search_selector.xml in the root folder: the index fields a hit loads, the
// words that announce a command, event or alarm search, the fields that get
// an exact-phrase query and the configured search types ("searchbigtype"),
// read once while the configuration loads. Afterwards every reader uses the
// lists without a lock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class FieldSelectorOfVell;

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

    // Copies of the word lists, each in ordinal order without repeats.
    std::set<StdString> GetCommandWords() const { return m_setCommandWords; }
    std::set<StdString> GetEventWords() const { return m_setEventWords; }
    std::set<StdString> GetAlarmWords() const { return m_setAlarmWords; }
    std::set<StdString> GetExactFields() const { return m_setExactFields; }
    // The search types in file order.
    std::vector<SearchBigType> GetSearchBigTypes() const { return m_vtBigTypes; }
    // Whether a hit loads the field.
    bool IsStoreField(const StdString& field) const { return m_setStoreFields.count(field) != 0; }

    // The one selector the searches pass when they load a hit's document;
    // made on the first call and never freed.
    static FieldSelectorOfVell* GetFieldSelectorOfVell();

private:
    std::set<StdString> m_setStoreFields;
    std::set<StdString> m_setCommandWords;
    std::set<StdString> m_setEventWords;
    std::set<StdString> m_setAlarmWords;
    std::set<StdString> m_setExactFields;
    std::vector<SearchBigType> m_vtBigTypes;
};
