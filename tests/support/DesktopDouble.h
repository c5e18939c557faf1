// The desktop launcher as the shell's plug-in store meets it: a window of
// the small desktop's class (or the large one's) with the desktop's title
// that records every message and copy it gets (RecordingWindow's lines),
// and, for the icon backup's copy 2425, appends two items of its own to
// the named file before it answers, as each page of the desktop writes its
// user items (GBK texts, as the file's declaration says): 1 when they are
// in the file, else 0, as the desktop answers.
#pragma once

#include <tinyxml.h>

#include <atomic>
#include <string>

#include "support/RecordingWindow.h"
#include "utils/core/StringConvert.h"

class DesktopDouble {
public:
    enum Form { kSmall, kLarge };
    static constexpr uint64_t kBackupIcons = 2425;

    explicit DesktopDouble(Form form = kSmall)
        : m_window(form == kSmall ? u"KELDO_VELL_DESKTOP_CLASS_NAME" : u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME",
                   u"Keldo Vell Desktop") {
        m_window.SetNote([this](const plat::WindowMessage& m) {
            if (m.copyData && m.dwData == kBackupIcons) m_bBackupSaved = !m_bBackupFails && WriteOwnItems(m.data);
            return m_note ? m_note(m) : std::string();
        });
        m_window.SetAnswer([this](const plat::WindowMessage& m) -> int64_t {
            return m.copyData && m.dwData == kBackupIcons && m_bBackupSaved ? 1 : 0;
        });
    }
    // A desktop whose backup cannot be saved: it writes nothing and answers 0.
    void SetBackupFails(bool fails) { m_bBackupFails = fails; }

    // The names of the two items it writes, as UTF-8.
    static std::string FirstItemName() { return "记事本"; }
    static std::string SecondItemName() { return "计算器"; }

    // What the desktop notes of the world at each message (see
    // RecordingWindow::SetNote); set before the first message.
    void SetNote(std::function<std::string(const plat::WindowMessage&)> note) { m_note = std::move(note); }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    std::vector<std::string> Got() { return m_window.Got(); }
    size_t Count(const std::string& prefix) { return m_window.Count(prefix); }
    bool WaitFor(const std::string& prefix, size_t count = 1) { return m_window.WaitFor(prefix, count); }
    void Clear() { m_window.Clear(); }

private:
    // A file that exists and loads with a root gets the items; any other
    // is left alone (false).
    static bool WriteOwnItems(const std::string& path) {
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UNKNOWN) || !doc.RootElement()) return false;
        const struct {
            const char* id;
            std::string name;
            const char* tab;
            const char* type;
        } items[] = {{"desktop.note", FirstItemName(), "0", "1"}, {"desktop.calc", SecondItemName(), "2", "2"}};
        for (const auto& item : items) {
            TiXmlElement* shortcut = new TiXmlElement("shortcut");
            shortcut->SetAttribute("id", item.id);
            shortcut->SetAttribute("name", Utf8ToGbk(item.name).c_str());
            shortcut->SetAttribute("itemtabid", item.tab);
            shortcut->SetAttribute("shortcuttype", item.type);
            doc.RootElement()->LinkEndChild(shortcut);
        }
        return doc.SaveFile(path.c_str());
    }

    std::function<std::string(const plat::WindowMessage&)> m_note;
    std::atomic<bool> m_bBackupFails{false};
    std::atomic<bool> m_bBackupSaved{false};
    RecordingWindow m_window;
};
