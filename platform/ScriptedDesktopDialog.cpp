/*
 * Each request is recorded first, then answered from the front of its own queue of scripted
 * results, so results must be pushed before the call that is to use them. Message boxes have a
 * second path: while holding is on they are queued as open and finished later by AnswerOpenBox.
 * One mutex guards the records, the queues and the hold flag.
 */
#include "platform/ScriptedDesktopDialog.h"

namespace plat {

std::shared_ptr<PendingBox> ScriptedDesktopDialog::StartMessage(const StdString& title, const StdString& text,
                                                                unsigned int style, int timeoutMs) {
    auto box = std::make_shared<PendingBox>();
    int answer = kIdOk;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_boxes.push_back(Box{title, text, style, timeoutMs});
        // A held box uses up no scripted answer; those stay queued for boxes shown once holding is
        // off.
        if (m_hold) {
            m_open.push_back(box);
            return box;
        }
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
    }
    // The box is already finished when the caller receives it.
    box->Finish(answer);
    return box;
}

// Changes only later boxes: those already open stay queued when holding ends and still need
// AnswerOpenBox.
void ScriptedDesktopDialog::HoldBoxes(bool hold) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_hold = hold;
}

bool ScriptedDesktopDialog::AnswerOpenBox(int answer) {
    std::shared_ptr<PendingBox> box;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        while (!m_open.empty() && m_open.front()->IsDone()) m_open.pop_front();
        // Boxes that ended some other way have left the front by now, so the answer is not spent
        // on them: with done, open, open queued, the second box gets it.
        if (m_open.empty()) return false;
        box = m_open.front();
        // Taken out under the lock, so two callers cannot pick the same box.
        m_open.pop_front();
    }
    // Outside the lock: the box's end may show the next box.
    box->Finish(answer);
    return true;
}

size_t ScriptedDesktopDialog::OpenBoxCount() const {
    std::lock_guard<std::mutex> g(m_mutex);
    size_t n = 0;
    // A finished box can still sit behind an open one, so the queue's size would count too many:
    // open, done, open gives 2.
    for (const auto& box : m_open) n += !box->IsDone();
    return n;
}

bool ScriptedDesktopDialog::StartOpenWith(const std::string& path) {
    std::lock_guard<std::mutex> g(m_mutex);
    // The path is recorded even when the scripted result is false.
    m_openWith.push_back(path);
    if (m_openWithResults.empty()) return true;
    bool r = m_openWithResults.front();
    m_openWithResults.pop_front();
    return r;
}

std::string ScriptedDesktopDialog::ChooseFolder(const StdString&, const std::string& initialFolder, int) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_folderRequests.push_back(initialFolder);
    // An empty script answers at once as a cancelled chooser; the timeout is not used.
    if (m_folders.empty()) return std::string();
    std::string f = m_folders.front();
    m_folders.pop_front();
    return f;
}

std::string ScriptedDesktopDialog::ChooseSaveFile(const StdString&, const std::string& proposedPath, int) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_saveFileRequests.push_back(proposedPath);
    if (m_saveFiles.empty()) return std::string();
    std::string f = m_saveFiles.front();
    m_saveFiles.pop_front();
    return f;
}

std::vector<std::string> ScriptedDesktopDialog::ChooseOpenFile(const StdString& title,
                                                               const std::vector<FileFilter>& filters, bool multiple,
                                                               int) {
    std::lock_guard<std::mutex> g(m_mutex);
    // The multiple flag is recorded but not applied: two pushed paths both come back even when it
    // is false.
    m_openFileRequests.push_back(OpenFileRequest{title, filters, multiple});
    if (m_openFiles.empty()) return std::vector<std::string>();
    std::vector<std::string> paths = m_openFiles.front();
    m_openFiles.pop_front();
    return paths;
}

void ScriptedDesktopDialog::PushOpenFiles(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> g(m_mutex);
    // One push is the whole selection for one call, not one path of it.
    m_openFiles.push_back(paths);
}

std::vector<ScriptedDesktopDialog::OpenFileRequest> ScriptedDesktopDialog::OpenFileRequests() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_openFileRequests;
}

void ScriptedDesktopDialog::PushSaveFile(const std::string& path) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_saveFiles.push_back(path);
}

std::vector<std::string> ScriptedDesktopDialog::SaveFileRequests() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_saveFileRequests;
}

void ScriptedDesktopDialog::PushFolder(const std::string& folder) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_folders.push_back(folder);
}

std::vector<std::string> ScriptedDesktopDialog::FolderRequests() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_folderRequests;
}

void ScriptedDesktopDialog::PushAnswer(int answer) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_answers.push_back(answer);
}

void ScriptedDesktopDialog::PushOpenWithResult(bool started) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_openWithResults.push_back(started);
}

std::vector<ScriptedDesktopDialog::Box> ScriptedDesktopDialog::Boxes() const {
    std::lock_guard<std::mutex> g(m_mutex);
    // Returns a copy made under the lock, so a test can read it while other threads show boxes.
    return m_boxes;
}

std::vector<std::string> ScriptedDesktopDialog::OpenWithPaths() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_openWith;
}

}  // namespace plat
