// A desktop item: one tile of the desktop's boxes. Every kind (tool-store
// item, shortcut, catalog, add tile) derives from CBaseItemD, which holds
// the fields of the data files' item elements, reads and writes them,
// draws the hover mask, the badge and the title, and keeps the process-wide
// state of the items: shared pictures, title font, icon metrics and ids.
//
// Items live on the window thread, except that a page manager's loading
// thread builds their pictures (EnsureImage) while the window draws them.
// So a picture is an immutable shared object that UpdateImg swaps
// atomically: a draw keeps the one it took, whole, while another replaces
// it. The texts UpdateImg reads (icon, icon index, link) are kept behind
// accessors under the item's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class TiXmlElement;
class TiXmlNode;

namespace gui {
class Font;
class Image;
}  // namespace gui

// A picture as items hold and draw it.
using ItemPicture = std::shared_ptr<const gui::Image>;

// A picture all items share (the hover mask, the badge's background, the
// catalog and tool-store pictures): loaded by the first item that needs it
// and kept to the end of the process. One load at a time; a file that does
// not load is tried again by the next item.
class SharedItemPicture {
public:
    SharedItemPicture();
    SharedItemPicture(const SharedItemPicture&) = delete;
    SharedItemPicture& operator=(const SharedItemPicture&) = delete;
    ItemPicture Get() const;
    // The picture; when none is held yet, the file is loaded as it.
    ItemPicture Load(const std::string& path);
    // Tests only: forgets the picture.
    void Forget();

private:
    std::mutex m_loadLock;
    ItemPicture m_picture;  // through atomic loads and stores only
};

// Icon-mode metrics (SetIconMetrics), in pixels.
extern int g_nMaskPad;
extern int g_nIconTop;
extern int g_nIconWidth;
extern int g_nIconHeight;
extern int g_nTextWidth;
extern int g_nTextHeight;
extern int g_nTextTop;
extern int g_nCellWidth;
extern int g_nCellHeight;
extern int g_nBadgeWidth;
extern int g_nBadgeHeight;
extern int g_nBadgeOffsetX;
extern int g_nBadgeFontSize;
// The largest id seen outside the given range, and NewItemId's counter.
extern int g_nMaxItemId;
extern int g_nItemIdCounter;
// A user has logged in since the desktop started.
extern std::atomic<bool> g_bUserLoggedIn;

class CBaseItemD {
public:
    // Item kinds (shortcuttype).
    static constexpr int kProgressItem = 0;
    static constexpr int kShortcut = 1;
    static constexpr int kCatalog = 2;
    static constexpr int kCross = 3;
    // Shortcut targets (smallitemtype).
    static constexpr int kTargetFile = 1;
    static constexpr int kTargetFolder = 2;
    static constexpr int kTargetWeb = 3;
    // The ids given by data files and plug-in configurations.
    static constexpr int kGivenIdFirst = 10000;
    static constexpr int kGivenIdLast = 1000000;

    // rootPath: the installation folder, "/"-separated.
    explicit CBaseItemD(const StdString& rootPath);
    virtual ~CBaseItemD();
    CBaseItemD(const CBaseItemD&) = delete;
    CBaseItemD& operator=(const CBaseItemD&) = delete;

    // --- virtual operations, in the system's order (the slot after Open has
    // no operation) ---
    virtual void UpdateImg() = 0;
    // Appends the item's element to the data file's node; the per-user
    // file's node may be null.
    virtual void SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) = 0;
    virtual void LoadMaskImage(const StdString& root);
    // A data file's element; false (nothing read) for null.
    virtual bool LoadItem(const TiXmlElement* element);
    virtual void LoadItemFlags(const TiXmlElement* element);
    // An existing item refreshed from a plug-in's element.
    virtual void UpdateItem(const TiXmlElement* element);
    virtual void UpdateItemPosition(const TiXmlElement* element);
    // Opens the item for a click at (x, y) of the window or the "open"
    // command; the only operation that starts or opens anything.
    virtual int Open(int x, int y);
    virtual void DrawTitle(gui::Canvas& g, const gui::Rect& rect);
    // A new item filled from a plug-in's element; false for null.
    virtual bool InitItem(const TiXmlElement* element);
    virtual void InitItemPosition(const TiXmlElement* element);
    virtual void Draw(gui::Canvas& g, const gui::Rect& mask, const gui::Rect& icon, const gui::Rect& title);
    virtual void SaveUserUrlItem(TiXmlNode* parent, int tabId);
    virtual void SetTargetCatalog(int catalogId);
    virtual StdString GetTipText();
    virtual int GetTargetCatalog();
    virtual void GetProgressState(int* stage, int* status);
    virtual void DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) = 0;
    virtual void DrawIcon(gui::Canvas& g, const gui::Rect& rect) = 0;
    virtual void DrawMask(gui::Canvas& g, const gui::Rect& rect);
    virtual void DrawNewCount(gui::Canvas& g, const gui::Rect& iconRect);
    virtual void LoadHintBackground(const StdString& root);

    // --- the rest ---
    // Builds the pictures once (the first call); always true.
    bool EnsureImage();
    bool IsImageReady() const { return m_bImageReady.load(); }
    // Something the user made, which may go to the user's own file.
    bool IsUserItem() const;
    // The url cut to its server path: from the first "/" at or after
    // position 8, when there is one.
    void NormalizeUrl();
    // The next id for an item the desktop makes.
    static int NewItemId();
    // Raises g_nMaxItemId to an id outside the given range.
    static void NoteItemId(int id);
    // "big", or any other text for the small mode.
    static void SetIconMetrics(const StdString& mode);
    static gui::Rect GetIconRect(const gui::Rect& cell);
    // The text of a badge of the count: empty for 0, "new" below 0, "99+"
    // from 100 on.
    static StdString BadgeText(int count);
    // The title font (12 pixels, the UI face) made again, as the main window
    // does at start and when the icon mode changes.
    static void BuildTitleFont();
    static const gui::Font& TitleFont();
    // Centred, ending in an ellipsis where the text does not fit.
    static gui::TextFormat TitleFormat();
    // Tests only: forgets the shared pictures of every kind.
    static void ForgetSharedPictures();
    // A picture file; null when it cannot be loaded.
    static ItemPicture LoadPicture(const std::string& path);

    StdString GetTitle() const { return m_strTitle; }
    StdString GetLink() const;
    void SetLink(const StdString& link);
    StdString GetIcon() const;
    void SetIcon(const StdString& icon);
    int GetIconIndex() const;
    void SetIconIndex(int index);
    StdString GetUrl() const { return m_strUrl; }
    StdString GetIconVersion() const { return m_strIconVersion; }
    std::string GetKey() const { return m_strKey; }
    std::string GetParentKey() const { return m_strParentKey; }
    bool KeyEquals(const std::string& key) const { return !m_strKey.empty() && m_strKey == key; }
    StdString GetRootPath() const { return m_strRootPath; }
    // The tile picture (null without one).
    ItemPicture GetImage() const;

    // --- fields of the item elements ---
    int m_nId = -1;
    std::string m_strKey;
    std::string m_strParentKey;
    int m_nParentId = -1;
    int m_nShortcutType = -1;
    int m_nTargetKind = -1;
    StdString m_strTitle;
    StdString m_strRemark;
    StdString m_strIconVersion;
    StdString m_strUrl;
    int m_nOperation = -1;
    int m_nNewCount = 0;
    double m_dLevel = -1.0;
    int m_nPos = -1;
    bool m_bRemove = true;
    bool m_bChangePosition = true;
    bool m_bDrag = true;
    bool m_bEdit = true;
    bool m_bHided = false;
    bool m_bHover = false;

protected:
    void SetImage(ItemPicture picture);
    // The installation folder as a narrow path.
    std::string Root() const;
    // The element with the attributes every kind writes, in their order.
    void WriteCommonAttributes(TiXmlElement* element) const;
    // Appends the element; a refused append is logged as an error with the
    // kind's source and message. The appended node, or null.
    static TiXmlNode* AppendOrLog(TiXmlNode* parent, const TiXmlElement& element, const char* source, int line,
                                  const char* message);
    // The pictures of Draw: an image stretched over the rectangle.
    static void DrawPicture(gui::Canvas& g, const ItemPicture& picture, const gui::Rect& rect);

    // Attribute readers and writers of the item elements. An absent
    // attribute leaves the value as it was.
    // Auto: UTF-8 when the bytes are well-formed UTF-8, else GBK.
    static void ReadAuto(const TiXmlElement* e, const char* name, StdString* value);
    static void ReadGbk(const TiXmlElement* e, const char* name, StdString* value);
    static void ReadUtf8(const TiXmlElement* e, const char* name, StdString* value);
    static void ReadRaw(const TiXmlElement* e, const char* name, std::string* value);
    // strtol in base 10: an unparsable text gives 0.
    static void ReadInt(const TiXmlElement* e, const char* name, int* value);
    static void ReadFlag(const TiXmlElement* e, const char* name, bool* value);
    // The XML library's readers: a value it cannot read leaves the field.
    static void ReadXmlFlag(const TiXmlElement* e, const char* name, bool* value);
    static void ReadLevel(const TiXmlElement* e, double* value);
    // Texts in GBK, numbers and flags in decimal.
    static void WriteText(TiXmlElement* e, const char* name, const StdString& value);
    static void WriteInt(TiXmlElement* e, const char* name, int value);

    // The plug-in element readers' shared part, then the picture.
    void FinishPluginElement();

    StdString m_strRootPath;

private:
    mutable std::mutex m_textLock;  // m_strIcon, m_nIconIndex, m_strLink
    StdString m_strIcon;
    int m_nIconIndex = -1;
    StdString m_strLink;
    std::atomic<bool> m_bImageReady{false};
    ItemPicture m_pImage;  // through atomic loads and stores only
};
