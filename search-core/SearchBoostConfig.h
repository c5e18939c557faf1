// The search core's named settings ("statsExactFreq" and the boost values
// of search_config.xml): one process-wide map under its own lock. Nothing
// in the core's scoring reads them; they are kept so that the callers'
// settings and the configuration file have one place.
#pragma once

#include <map>
#include <mutex>

#include "utils/Singleton.h"
#include "utils/core/StdString.h"

class SearchBoostConfig {
public:
    static SearchBoostConfig* GetInstance();

    // Sets (or replaces) the named value.
    void addExactField(const StdString& name, const StdString& value);
    // The named value; empty when it was never set.
    StdString getExactField(const StdString& name) const;
    std::map<StdString, StdString> GetValues() const;
    // Back to the values the core starts with.
    void ResetToDefaults();

private:
    friend class Singleton<SearchBoostConfig>;
    SearchBoostConfig();

    mutable std::mutex m_lock;
    std::map<StdString, StdString> m_values;
};
