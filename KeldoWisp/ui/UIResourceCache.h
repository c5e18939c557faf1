// The toolkit's one process-wide store of what is expensive to make and is
// shared by every window: pictures by path, colours by colour text, system
// cursors by id and fonts by font record, with the two folders relative
// picture paths are resolved against. Nothing is removed while the process
// runs. Like the toolkit windows it serves, it is used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/Image.h"
#include "ui/UIFont.h"

class UIResourceCache {
public:
    static UIResourceCache* GetInstance();

    // Both folders become the path as a folder path ("/" separators, one
    // trailing "/", no "//"); the shell calls it at start-up.
    void SetFolders(const std::string& path);
    std::string GetSkinFolder() const { return m_skinFolder; }
    std::string GetImageFolder() const { return m_imageFolder; }

    // The picture of a path: the path itself when a file is there, else
    // under the image folder; null when it does not load. An animated GIF
    // (two frames or more) is not kept: the toolkit's frame changers serve
    // those.
    gui::Image* GetImage(const std::string& path);
    // "#" and six hexadecimal digits as an opaque colour (kept); any other
    // text is opaque black and is not kept.
    gui::Color GetColor(const std::string& text);
    const gui::Cursor* GetCursor(uint32_t id);
    const gui::Cursor* GetHandCursor() { return GetCursor(gui::IDC_HAND); }
    // The font of the record: cell height = size, weight = flag word, the
    // family as face, character set 134.
    gui::Font* GetFont(const UIFont& font);
    // File-type icons by icon key (a lower-case extension or "default"),
    // kept for the process. The one part of the cache any thread may use:
    // the search pages build their markup, and so their icons, where they
    // are called.
    void AddFileIcon(const std::string& key, std::unique_ptr<gui::Image> icon);
    bool HasFileIcon(const std::string& key);
    // The icon of the key, null when none is kept.
    gui::Image* GetFileIcon(const std::string& key);

    // Table sizes, for tests of what the cache keeps.
    size_t ImageCount() const { return m_images.size(); }
    size_t ColorCount() const { return m_colors.size(); }
    size_t FontCount() const { return m_fonts.size(); }
    // Colour texts read so far that were not in the table.
    uint64_t ColorParseCount() const { return m_colorParses; }

private:
    UIResourceCache() = default;
    ~UIResourceCache();
    template <class T>
    friend class Singleton;

    std::string m_skinFolder;
    std::string m_imageFolder;
    std::map<std::string, std::unique_ptr<gui::Image>> m_images;
    std::map<std::string, gui::Color> m_colors;
    uint64_t m_colorParses = 0;
    std::map<uint32_t, const gui::Cursor*> m_cursors;
    std::map<UIFont, std::unique_ptr<gui::Font>> m_fonts;
    std::mutex m_iconLock;
    std::map<std::string, std::unique_ptr<gui::Image>> m_fileIcons;
};
