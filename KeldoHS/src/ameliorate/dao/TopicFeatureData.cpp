#include "ameliorate/dao/TopicFeatureData.h"

#include "utils/core/StringConvert.h"

void TopicFeatureData::Write(std::ofstream& logStream) {
    CompleteUserName();
    SetDateTime();
    std::string line = TypeText();
    // The topic and library columns stay in place even when empty.
    for (const StdString* field : {&m_strTopicId, &m_strLibId, &m_strLibVersion, &m_strLibLanguage})
        AppendAlways(line, WideToUtf8(*field));
    AppendLibraryColumns(line, m_strLibName, m_nLibSize, m_strProductType, m_strProductVersion);
    AppendTimeAndUser(line);
    WriteLine(logStream, line);
}
