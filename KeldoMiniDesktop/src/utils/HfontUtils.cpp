/*
 * Builds the fonts of the desktop's windows from one cached description guarded by a mutex.
 * CheckUiFontInstalled decides which face GetUiLogFont uses, so fonts made before that check have
 * the preferred face even where it is missing.
 */
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"

#include <mutex>

#include "ui/UIManager.h"
#include "utils/core/Log.h"

namespace {
const char* const kHfontUtilsSource = "src/utils/HfontUtils";
const char16_t* const kUiFace = u"微软雅黑";

struct UiFontCache {
    std::mutex lock;
    gui::LogFont font;
    int height = 0;
    bool made = false;
    bool uiFaceInstalled = true;  // until checked
};

// The cache is never deleted, so code that runs while the program ends can still use it.
UiFontCache& Cache() {
    static auto* cache = new UiFontCache;
    return *cache;
}
}  // namespace

std::unique_ptr<gui::Font> HfontUtils::CreateDefaultFont() {
    gui::LogFont font;
    font.height = 14;
    return gui::CreateFontIndirect(font);
}

std::unique_ptr<gui::Font> HfontUtils::CreateUiFont() {
    return gui::CreateFontIndirect(GetUiLogFont(-12));
}

gui::LogFont HfontUtils::GetUiLogFont(int height) {
    UiFontCache& c = Cache();
    std::lock_guard<std::mutex> g(c.lock);
    // One height is kept: asking for 12, then -12, then 12 builds the description three times.
    if (c.made && c.height == height) return c.font;
    gui::LogFont font;
    if (c.uiFaceInstalled) {
        font.SetFaceName(kUiFace);
    } else {
        // The icon titles' font of the desktop is its sans face.
        const StdString sans = gui::ResolveFontFamily(u"sans-serif");
        // Without a sans face the description keeps its default face name and is cached all the
        // same.
        if (sans.IsEmpty())
            Log::Write(Log::kInfo, kHfontUtilsSource, __LINE__, "SystemParametersInfo failed");
        else
            font.SetFaceName(sans);
    }
    font.height = height;
    font.charSet = gui::kGb2312Charset;
    font.pitchAndFamily = 3;
    c.font = font;
    c.height = height;
    c.made = true;
    return font;
}

void HfontUtils::CheckUiFontInstalled(gui::WindowHandle) {
    const bool installed = UIManager::GetDefaultFontFamily() == kUiFace;
    UiFontCache& c = Cache();
    std::lock_guard<std::mutex> g(c.lock);
    // The change goes one way, from installed to not installed; clearing made forces the next
    // request to pick the other face.
    if (!installed && c.uiFaceInstalled) {
        c.uiFaceInstalled = false;
        c.made = false;
    }
}

bool HfontUtils::IsUiFontInstalled() {
    UiFontCache& c = Cache();
    std::lock_guard<std::mutex> g(c.lock);
    return c.uiFaceInstalled;
}
