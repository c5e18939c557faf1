// One topic collected for printing: its navi.xml attributes, its outline
// number and, once the contents are built, the anchor id of its section.
#pragma once

#include <string>

#include "utils/core/StdString.h"

struct PrintTopicItem {
    StdString m_strLibId;
    StdString m_strLibVersion;
    StdString m_strTxt;
    std::string m_strUrl;  // UTF-8, below resources/ in the package
    StdString m_strNumber;
    std::string m_strSectionId;  // UTF-8 of the number
};
