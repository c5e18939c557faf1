// Services of other modules that the start-up sequence calls and that are
// not built yet. Each stand-in logs what it skips and answers "nothing
// there"; the module that builds the real service replaces its stand-in
// here with an include of its own header.
#pragma once

#include <string>

// Download engine binding.
class DownloadServer {
public:
    static DownloadServer* GetInstance();
    bool Init();
};

// Account and download library bindings.
namespace DownloadUtils {
bool Init();
}

// Usage statistics.
class AmeliorateManage {
public:
    static AmeliorateManage* GetInstance();
    void ConverOldTxtToNewTxt();
    void BackUpTxtFileConditional();
};

// Search core configuration and the search page tables.
class SearchConfigParser {
public:
    static SearchConfigParser* GetInstance();
    bool Init(const std::string& path);
};

class SearchFieldConfig {
public:
    static SearchFieldConfig* GetInstance();
    bool Load(const std::string& path);
};

class SearchWordsManage {
public:
    static SearchWordsManage* GetInstance();
    bool Load();
};

// Collections.
class CollectionFileList {
public:
    static CollectionFileList* GetInstance();
    bool Load();
};
