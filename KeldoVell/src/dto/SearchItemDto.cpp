/*
 * Keeps what the search rows share in one locked record: the current key, font, pictures, tooltip
 * window and the source of texts and server address. InitResources fills it before rows are made
 * and ReleaseResources empties it; outside that span the getters of texts and pictures answer
 * empty or null. The lock is not recursive, so code holding it must not call another function that
 * takes it. The virtual methods here do nothing, so that a row overrides just those it needs.
 */
#include "KeldoVell/src/dto/SearchItemDto.h"

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Tooltip.h"
#include "ui/ImageUtils.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kLogSource = "src\\dto\\SearchItemDto";
// The one tool of the result window's tooltip.
constexpr uint64_t kToolId = 1;

// The lock guards the other fields. global is borrowed, not owned, and must live until
// ReleaseResources has cleared it.
struct SharedResources {
    std::mutex lock;
    StdString currentKey;
    const GlobalFun* global = nullptr;
    std::string imageFolder;
    std::unique_ptr<gui::Font> font;
    std::unique_ptr<gui::Image> selected;
    std::unique_ptr<gui::Image> separator;
    gui::WindowHandle tooltip = 0;
    gui::WindowHandle owner = 0;
    StdString lastTip;
};

SharedResources& Shared() {
    static SharedResources* shared = new SharedResources();  // lives to the end, as the rows' pictures do
    return *shared;
}
}  // namespace

void SetCurrentSearchKey(const StdString& key) {
    std::lock_guard<std::mutex> g(Shared().lock);
    Shared().currentKey = key;
}

StdString GetCurrentSearchKey() {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().currentKey;
}

void SearchItemDto::Draw(gui::Canvas&, bool) {}
void SearchItemDto::ShowTip() {
    gui::Rect rect;
    StdString text;
    // A row whose GetTip answers false leaves the tooltip with its previous text and rectangle.
    if (GetTip(&rect, &text)) SetTip(rect, text);
}
bool SearchItemDto::HitTest(gui::Point) const {
    return false;
}
void SearchItemDto::Open() {}
bool SearchItemDto::GetTip(gui::Rect*, StdString*) const {
    return false;
}

void SearchItemDto::InitResources(const GlobalFun* global) {
    SharedResources& s = Shared();
    {
        std::lock_guard<std::mutex> g(s.lock);
        // A second call changes nothing while the first is in force; after ReleaseResources the
        // resources can be set up again.
        if (s.global) return;
        s.global = global;
        // Set before the pictures are loaded, as LoadSearchImage returns null while the folder is
        // empty. It ends with "/" because the file name is put right behind it.
        s.imageFolder = global->GetExeDir() + "images/search/";
        s.font = CreateGdiFont(0, 12, u"微软雅黑");
    }
    // Pictures are loaded outside the lock: the loading reads the folder.
    std::unique_ptr<gui::Image> selected = LoadSearchImage(u"selected.png");
    std::unique_ptr<gui::Image> separator = LoadSearchImage(u"seperator.png");
    // Until the pictures are stored here, GetSelectedImage answers null, which the rows' Draw
    // takes as no background.
    std::lock_guard<std::mutex> g(s.lock);
    s.selected = std::move(selected);
    s.separator = std::move(separator);
}

// The current search key is left as it is. Pointers handed out by GetFont, GetSelectedImage and
// GetSeparatorImage dangle after this, so drawing must have ended.
void SearchItemDto::ReleaseResources() {
    SharedResources& s = Shared();
    std::lock_guard<std::mutex> g(s.lock);
    s.global = nullptr;
    s.imageFolder.clear();
    s.font.reset();
    s.selected.reset();
    s.separator.reset();
    s.tooltip = s.owner = 0;
    s.lastTip = StdString();
}

void SearchItemDto::SetTooltip(gui::WindowHandle tooltip, gui::WindowHandle owner) {
    std::lock_guard<std::mutex> g(Shared().lock);
    Shared().tooltip = tooltip;
    Shared().owner = owner;
}

StdString SearchItemDto::GetBaseUrl() {
    std::lock_guard<std::mutex> g(Shared().lock);
    // The call is made under the lock, so ReleaseResources cannot clear global between the test
    // and the use.
    return Shared().global ? Shared().global->GetServerUrl(StdString()) : StdString();
}

StdString SearchItemDto::GetText(const StdString& key) {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().global ? Shared().global->GetText(key) : StdString();
}

std::string SearchItemDto::GetImageFolder() {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().imageFolder;
}

std::unique_ptr<gui::Image> SearchItemDto::LoadSearchImage(const StdString& name) {
    const std::string file = SysText(name);
    // The name may come from a package's hit: only a file of the folder.
    if (!HFile::IsPlainFileName(file)) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "the picture [%s] is not a file of images/search",
                   file.c_str());
        return nullptr;
    }
    const std::string folder = GetImageFolder();
    if (folder.empty()) return nullptr;
    std::unique_ptr<gui::Image> image = gui::Image::FromFile(folder + file);
    return image;
}

// The lock covers reading the pointer, not the use of the font afterwards; the record keeps
// ownership, and callers must not delete it.
const gui::Font* SearchItemDto::GetFont() {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().font.get();
}

const gui::Image* SearchItemDto::GetSelectedImage() {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().selected.get();
}

const gui::Image* SearchItemDto::GetSeparatorImage() {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().separator.get();
}

StdString SearchItemDto::NormalizeKey(const StdString& key) {
    return PlainQuotesText(key);
}

StdString SearchItemDto::GetLastTipText() {
    std::lock_guard<std::mutex> g(Shared().lock);
    return Shared().lastTip;
}

void SearchItemDto::SetTip(const gui::Rect& rect, const StdString& text) {
    gui::WindowHandle tooltip = 0;
    gui::WindowHandle owner = 0;
    {
        // The handles are copied and the lock released before the messages go out, as a window
        // procedure that called back into these functions would otherwise wait for ever.
        std::lock_guard<std::mutex> g(Shared().lock);
        // Kept even when no tooltip window is set, so GetLastTipText answers the latest text in
        // that case too.
        Shared().lastTip = text;
        tooltip = Shared().tooltip;
        owner = Shared().owner;
    }
    if (!tooltip || !owner) return;
    gui::ToolInfo info;
    info.flags = gui::TTF_SUBCLASS;
    info.hwnd = owner;
    // Owner and id together name the tool. The message below changes a tool that exists and adds
    // none, so it must have been registered with the same pair.
    info.id = kToolId;
    info.rect = rect;
    // Points into text without a copy, which is enough because SendMessage returns after the
    // message has been handled.
    info.text = text.CStr();
    gui::SendMessage(tooltip, gui::TTM_SETTOOLINFOW, 0, reinterpret_cast<int64_t>(&info));
    // A maximum width lets the tooltip break a long text into several lines instead of showing
    // one.
    gui::SendMessage(tooltip, gui::TTM_SETMAXTIPWIDTH, 0, kTipWidth);
}

void SearchItemDto::DrawTrimmed(gui::Canvas& canvas, const StdString& text, gui::Color color,
                                const gui::RectF& layout) {
    const gui::Font* font = GetFont();
    if (!font || text.IsEmpty()) return;
    gui::TextFormat format;
    format.noWrap = true;
    // Together with noWrap this keeps the text on one line and ends it with an ellipsis when it is
    // wider than the layout.
    format.endEllipsis = true;
    canvas.DrawText(text, *font, color, layout, format);
}
