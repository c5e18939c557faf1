// The topics of a library's navigation positions, as the print service
// finds them. Not built yet: the stand-in answers the ids put into it.
#pragma once

#include <set>
#include <string>

#include "utils/core/StdString.h"

class PrintTopics {
public:
    static PrintTopics* GetInstance();

    // Fills ids (UTF-8) with the topics under the positions of the library's
    // navigation and answers true; false with no ids while a print task
    // runs.
    bool GetNaviSearchTopics(std::set<std::string>& ids, const StdString& libId, const StdString& libVersion,
                             const StdString& positions);

    // Stand-in only: the ids every later call answers.
    void PutNaviSearchTopics(const std::set<std::string>& ids);

private:
    PrintTopics() = default;
    std::set<std::string> m_ids;
};
