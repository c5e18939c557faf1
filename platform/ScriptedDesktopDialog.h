// A DesktopDialog for tests: records every box and chooser and answers
// from a script (kIdOk and true when nothing is scripted). Boxes keep their
// whole style, also the flags a desktop cannot honour. While boxes are
// held, each box stays open until the test answers it, as a person would;
// ShowMessage then waits until then.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/DesktopDialog.h"

namespace plat {

class ScriptedDesktopDialog : public DesktopDialog {
public:
    struct Box {
        StdString title;
        StdString text;
        unsigned int style = 0;
        int timeoutMs = 0;
    };

    std::shared_ptr<PendingBox> StartMessage(const StdString& title, const StdString& text, unsigned int style,
                                             int timeoutMs) override;
    bool StartOpenWith(const std::string& path) override;
    std::string ChooseFolder(const StdString& title, const std::string& initialFolder, int timeoutMs) override;
    std::string ChooseSaveFile(const StdString& title, const std::string& proposedPath, int timeoutMs) override;
    std::vector<std::string> ChooseOpenFile(const StdString& title, const std::vector<FileFilter>& filters,
                                            bool multiple, int timeoutMs) override;

    void PushAnswer(int answer);
    // Boxes shown from now on stay open until AnswerOpenBox (true), or are
    // answered from the script at once (false, as at the start).
    void HoldBoxes(bool hold);
    // Answers the oldest box still open; false when none is.
    bool AnswerOpenBox(int answer);
    // The boxes held open and not yet answered or closed.
    size_t OpenBoxCount() const;
    void PushOpenWithResult(bool started);
    // The next folder the chooser answers (empty: cancelled).
    void PushFolder(const std::string& folder);
    // The initial folders the chooser was asked to start at.
    std::vector<std::string> FolderRequests() const;
    // The next path the save chooser answers (empty: cancelled).
    void PushSaveFile(const std::string& path);
    // The proposed paths the save chooser was asked with.
    std::vector<std::string> SaveFileRequests() const;
    // The next paths the file-open chooser answers (none: cancelled).
    void PushOpenFiles(const std::vector<std::string>& paths);
    struct OpenFileRequest {
        StdString title;
        std::vector<FileFilter> filters;
        bool multiple = false;
    };
    std::vector<OpenFileRequest> OpenFileRequests() const;
    std::vector<Box> Boxes() const;
    std::vector<std::string> OpenWithPaths() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_openWith;
    std::deque<int> m_answers;
    bool m_hold = false;
    std::deque<std::shared_ptr<PendingBox>> m_open;
    std::deque<bool> m_openWithResults;
    std::deque<std::string> m_folders;
    std::vector<std::string> m_folderRequests;
    std::deque<std::string> m_saveFiles;
    std::vector<std::string> m_saveFileRequests;
    std::deque<std::vector<std::string>> m_openFiles;
    std::vector<OpenFileRequest> m_openFileRequests;
};

}  // namespace plat
