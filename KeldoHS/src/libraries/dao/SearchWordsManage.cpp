#include "libraries/dao/SearchWordsManage.h"

#include <algorithm>

#include "httpd/Config.h"
#include "platform/AtomicFile.h"
#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// One word is one line of the file.
StdString OneLine(StdString word) {
    word.ReplaceChar(u'\r', u' ');
    word.ReplaceChar(u'\n', u' ');
    word.Trim();
    return word;
}

}  // namespace

SearchWordsManage* SearchWordsManage::GetInstance() {
    return Singleton<SearchWordsManage>::GetInstance();
}

SearchWordsManage::SearchWordsManage(const std::string& rootFolder) : m_rootFolder(rootFolder) {}

std::string SearchWordsManage::GetFilePath() {
    std::string root = m_rootFolder.empty() ? Config::GetInstance()->GetRootPath() : m_rootFolder;
    std::string dir = root + "userdata/";
    if (!HFile::IsDirExist(dir)) HFile::MakeDir(dir);
    return dir + "LatelySearchWord.ini";
}

bool SearchWordsManage::Load() {
    HAutoLock lock(m_lock);
    m_words.clear();
    const std::string path = GetFilePath();
    if (!HFile::IsFileExist(path) && !WriteFileAtomic(path, std::string())) {
        LOG_INFO("open file:[%s] failed.", path.c_str());
        return false;
    }
    const int64_t size = HFile::GetFileSize(path);
    if (size < 0) {
        LOG_INFO("open file:[%s] failed.", path.c_str());
        return false;
    }
    // Read whole and split here: a long word stays one word.
    std::string data(static_cast<size_t>(size), '\0');
    data.resize(HFile::ReadToBuffer(path, data.data(), data.size()));
    size_t start = 0;
    while (start < data.size() && static_cast<int>(m_words.size()) < kMaxCount) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        StdString word(Utf8ToWString(data.substr(start, end - start)));
        word.Trim();
        if (!word.IsEmpty()) m_words.push_back(word);
        start = end + 1;
    }
    return true;
}

bool SearchWordsManage::Save() {
    HAutoLock lock(m_lock);
    return SaveLocked();
}

bool SearchWordsManage::SaveLocked() {
    const std::string path = GetFilePath();
    std::string data;
    for (size_t i = 0; i < m_words.size() && i < static_cast<size_t>(kMaxCount); ++i) {
        data += WideToUtf8(m_words[i]);
        data += '\n';
    }
    if (!WriteFileAtomic(path, data)) {
        LOG_INFO("open file:[%s] failed.", path.c_str());
        return false;
    }
    return true;
}

bool SearchWordsManage::AddWord(const StdString& word) {
    const StdString text = OneLine(word);
    HAutoLock lock(m_lock);
    auto it = std::find(m_words.begin(), m_words.end(), text);
    if (it != m_words.end()) m_words.erase(it);
    if (text.IsEmpty()) return false;
    if (static_cast<int>(m_words.size()) >= kMaxCount) m_words.pop_back();
    m_words.insert(m_words.begin(), text);
    return SaveLocked();
}

bool SearchWordsManage::RemoveWord(const StdString& word) {
    const StdString text = OneLine(word);
    HAutoLock lock(m_lock);
    auto it = std::find(m_words.begin(), m_words.end(), text);
    if (it == m_words.end()) return false;
    m_words.erase(it);
    return SaveLocked();
}

std::vector<StdString> SearchWordsManage::GetWords() {
    HAutoLock lock(m_lock);
    return m_words;
}
