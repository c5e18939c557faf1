// Small records of the library model that travel in the registry archives,
// each with its fields in archive order.
#pragma once

#include <cstdint>
#include <string>

#include <boost/serialization/string.hpp>

#include "utils/core/StdString.h"

// One search or glossary recommendation of a library.
struct tagRecommendPair {
    StdString strKeyword;
    StdString strFilePath;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& strKeyword& strFilePath;
    }
};

// One search-suggestion word with its count.
struct tagSearchSuggestWordTimesPair {
    StdString strClassify;
    StdString strDesc;
    StdString strWord;
    int32_t nTimes = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& strClassify& strDesc& strWord& nTimes;
    }
};

// Order of merged suggestion words: higher counts first, then words in
// ascending order. True when a goes before b.
bool IsSuggestWordBefore(const tagSearchSuggestWordTimesPair& a, const tagSearchSuggestWordTimesPair& b);

// One entry of a library's command reference.
struct tagCommandDTO {
    StdString cmdName;
    StdString cmdFunction;
    StdString cmdFormat;
    StdString cmdView;
    StdString cmdLevel;
    StdString cmdFuncmodule;
    StdString cmdDtdtype;
    StdString cmdLocation;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& cmdName& cmdFunction& cmdFormat& cmdView& cmdLevel& cmdFuncmodule& cmdDtdtype& cmdLocation;
    }
};

// One entry of a library's alarm reference.
struct tagAlarmDTO {
    StdString alarmName;
    StdString alarmID;
    StdString alarmDescription;
    StdString alarmSeverity;
    StdString alarmFuncmodule;
    StdString alarmLocation;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& alarmName& alarmID& alarmDescription& alarmSeverity& alarmFuncmodule& alarmLocation;
    }
};

// A search classification key. Keys order and compare without regard to
// case: the three texts joined by line feeds and lower-cased.
struct tagSearchType {
    StdString language;   // "zh" or "en"
    StdString bigType;    // a search field, "infotype" or "operate"
    StdString smallType;  // empty for a big type of its own

    tagSearchType() = default;
    tagSearchType(const StdString& lang, const StdString& big, const StdString& small)
        : language(lang), bigType(big), smallType(small) {}

    // The text the ordering compares.
    StdString CompareText() const;
    bool operator<(const tagSearchType& o) const;
    bool operator==(const tagSearchType& o) const;
    bool operator!=(const tagSearchType& o) const { return !(*this == o); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& language& bigType& smallType;
    }
};

// A pending job that replaces a library's search index by a newly built one.
struct tagThreadLibUpdateOldIndex {
    StdString m_strLibId;
    StdString m_strLibVersion;
    std::string m_strOldPath;
    std::string m_strDesPath;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& m_strLibId& m_strLibVersion& m_strOldPath& m_strDesPath;
    }
};

// A pending job that merges a patch's index into its base library's index.
struct tagThreadLibMergeIndex {
    StdString m_strBaseLibId;
    StdString m_strBaseLibVersion;
    StdString m_strPatchLibId;
    StdString m_strPatchLibVersion;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& m_strBaseLibId& m_strBaseLibVersion& m_strPatchLibId& m_strPatchLibVersion;
    }
};
