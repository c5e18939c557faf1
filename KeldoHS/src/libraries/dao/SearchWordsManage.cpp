#include "libraries/dao/SearchWordsManage.h"

#include <algorithm>
#include <chrono>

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

SearchWordsManage::SearchWordsManage(const std::string& rootFolder, int saveIntervalMs)
    : m_rootFolder(rootFolder), m_intervalMs(saveIntervalMs) {}

SearchWordsManage::~SearchWordsManage() {
    Flush();
}

std::string SearchWordsManage::GetFilePath() {
    std::string root = m_rootFolder.empty() ? Config::GetInstance()->GetRootPath() : m_rootFolder;
    std::string dir = root + "userdata/";
    if (!HFile::IsDirExist(dir)) HFile::MakeDir(dir);
    return dir + "LatelySearchWord.ini";
}

bool SearchWordsManage::Load() {
    std::lock_guard<std::mutex> file(m_fileMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_words.clear();
    // What is read is what is on disk.
    m_written = m_changes;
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
    const std::string path = GetFilePath();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_changes;
        m_path = path;
    }
    return WriteCurrent();
}

bool SearchWordsManage::WriteCurrent() {
    // The list is taken under the file lock: writes leave in the order of
    // their lists, and the last one on disk is the newest.
    std::lock_guard<std::mutex> file(m_fileMutex);
    std::string data, path;
    uint64_t changes = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_changes == m_written) return true;
        changes = m_changes;
        path = m_path;
        for (size_t i = 0; i < m_words.size() && i < static_cast<size_t>(kMaxCount); ++i) {
            data += WideToUtf8(m_words[i]);
            data += '\n';
        }
    }
    const bool ok = WriteFileAtomic(path, data);
    if (!ok) LOG_INFO("open file:[%s] failed.", path.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed write is logged once, not tried again every interval.
    m_written = changes;
    return ok;
}

// The file is the one of the program folder the change was made for,
// however late it is written.
void SearchWordsManage::ChangedLocked(const std::string& path) {
    ++m_changes;
    m_path = path;
    if (!m_writeBehind) return;
    if (!m_writer.joinable()) m_writer = std::thread([this] { WriterLoop(); });
    m_wake.notify_one();
}

void SearchWordsManage::WriterLoop() {
    using Clock = std::chrono::steady_clock;
    const Clock::duration interval = std::chrono::milliseconds(m_intervalMs);
    // The first change is written at once; later ones wait for the end of
    // the interval after the last write, so that a burst of searches costs
    // one write.
    Clock::time_point last = Clock::now() - interval;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_changes != m_written; });
        if (m_stop) return;
        if (m_wake.wait_until(lock, last + interval, [this] { return m_stop; })) return;
        lock.unlock();
        WriteCurrent();
        last = Clock::now();
        lock.lock();
    }
}

void SearchWordsManage::Flush() {
    std::thread writer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_writeBehind = false;
        writer = std::move(m_writer);
    }
    m_wake.notify_all();
    if (writer.joinable()) writer.join();
    WriteCurrent();
}

bool SearchWordsManage::AddWord(const StdString& word) {
    const StdString text = OneLine(word);
    bool now = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_words.begin(), m_words.end(), text);
        if (it != m_words.end()) m_words.erase(it);
        if (text.IsEmpty()) return false;
        if (static_cast<int>(m_words.size()) >= kMaxCount) m_words.pop_back();
        m_words.insert(m_words.begin(), text);
        ChangedLocked(GetFilePath());
        now = !m_writeBehind;
    }
    return now ? WriteCurrent() : true;
}

bool SearchWordsManage::RemoveWord(const StdString& word) {
    const StdString text = OneLine(word);
    bool now = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_words.begin(), m_words.end(), text);
        if (it == m_words.end()) return false;
        m_words.erase(it);
        ChangedLocked(GetFilePath());
        now = !m_writeBehind;
    }
    return now ? WriteCurrent() : true;
}

std::vector<StdString> SearchWordsManage::GetWords() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_words;
}
