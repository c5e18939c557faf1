// What the plug-in status store's tests stand on: a program folder of the
// test's own with the shell's texts and the installation's signing key, the
// user's folders inside the test's, a program record over them, stores made
// over it, windows that record what the store sends them, and the shell's
// message boxes scripted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/MessageWindow.h"
#include "platform/WindowMessage.h"
#include "platform/ScriptedDesktopDialog.h"
#include "shell/ShellTestFolders.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/SigningKey.h"
#include "utils/core/StringConvert.h"
#include "vell/PluginStoreTestEntry.h"

namespace plugintest {

// A window that records every message it gets, one line each:
// "send|post MSG WPARAM" (and " TEXT" when lParam points at a text of this
// process, for 4128), "copydata DWDATA CODE TEXT".
class RecordingWindow {
public:
    RecordingWindow(const std::u16string& className, const std::u16string& title) {
        m_window.Create(StdString(className), StdString(title), [this](const plat::WindowMessage& m) -> int64_t {
            std::string line;
            if (m.copyData) {
                line = "copydata " + std::to_string(m.dwData) + " " + std::to_string(m.wParam) + " " + m.data;
            } else {
                line = std::string(m.sent ? "send " : "post ") + std::to_string(m.msg) + " " + std::to_string(m.wParam);
                // The store's own main window: the name lives during the send.
                if (m.msg == CPluginStatusDao::kMsgConfigPlugin && m.sent && m.lParam)
                    line += " " + std::string(reinterpret_cast<const char*>(m.lParam));
            }
            if (m_note) line += m_note(m);
            std::lock_guard<std::mutex> g(m_lock);
            m_got.push_back(line);
            return 0;
        });
    }
    // What the window notes of the world at each message, appended to its
    // line (set before the first message).
    void SetNote(std::function<std::string(const plat::WindowMessage&)> note) { m_note = std::move(note); }
    plat::WindowHandle Handle() const { return m_window.Handle(); }
    std::vector<std::string> Got() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_got;
    }
    size_t Count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : Got()) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    bool WaitFor(const std::string& prefix, size_t count = 1) {
        return Eventually([&] { return Count(prefix) >= count; }, 120000);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_got.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_got;
    std::function<std::string(const plat::WindowMessage&)> m_note;
    plat::MessageWindow m_window;
};

class PluginStoreTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        plat::SetDesktopDialog(&dialog);
        std::filesystem::create_directories(dir / "appearance");
        std::filesystem::create_directories(dir / "userdata");
        for (const char* file : {"tray_en_us.properties", "appearance/publicinterface.properties"})
            std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR "/install/") + file, dir.Slash() + file);
        ASSERT_TRUE(key.Ok());
        key.InstallInto(dir.Slash());
        global = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
    }
    void TearDown() override { plat::SetDesktopDialog(nullptr); }

    std::string Root() const { return dir.Slash(); }
    std::string Path(const std::string& relative) const { return dir.Slash() + relative; }
    std::unique_ptr<CPluginStatusDao> MakeStore() { return std::make_unique<CPluginStatusDao>(*global); }
    // The installation's text of a key, as the store puts it into records.
    std::string TextOf(const char16_t* textKey) const { return SysText(global->GetText(textKey)); }

    LogCapture log;
    plat::ScriptedDesktopDialog dialog;
    SigningKey key;
    std::unique_ptr<GlobalFun> global;
};

// A catalogue record with the fields the tests look at.
inline PluginInfo Plugin(const std::string& id, const std::string& md5 = "md5-", const std::string& status = "noadd") {
    PluginInfo info;
    info.id = id;
    info.name = "Plug-in " + id;
    info.md5 = md5 == "md5-" ? md5 + id : md5;
    info.version = "1.0";
    info.status = status;
    info.hide = status != "added";
    info.itemtabid = "2";
    return info;
}

}  // namespace plugintest
