/*
 * Renders topics of a navi.xml as nested HTML lists in which folders and leaves carry a check-box
 * image. A request finds the root through GetRootElement, turns the position text into numbers
 * with PositionParts and walks the topic children by them. GetTreeHtml writes one collapsed level,
 * and GetTreeHtmlToPosition opens the folders on the way down through the recursive AppendLevel.
 * Both end in the same row helpers, so the markup of a row is the same whichever way it was
 * reached. The document pointer is held in the caller's scope while its elements are read.
 */
#include "navi/service/CustomPrintTopics.h"

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "utils/HtmlEscape.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char16_t kTransparent[] = u"css/images/transparent.gif";
// The trailing space matters: an icon class is appended directly behind it.
const char16_t kImg[] = u"kpg_img_navi kpg_img_navi_size_16x16 ";

bool HasTopicChildren(const NaviElement& el) {
    return el->FirstChildElement("topic") != nullptr;
}

// The icon class of a leaf and whether it can be printed or saved.
StdString LeafIcon(const NaviElement& el, bool& takesPart) {
    std::string url;
    takesPart = false;
    // A topic without the url attribute has no page to open but still takes part.
    if (!el->Attribute("url", url)) {
        takesPart = true;
        return StdString(kImg) + u"kpg_img_navi_icon_document";
    }
    const StdString u = Utf8ToStdString(url);
    if (u.EndsWithIgnoreCase(u".html") || u.EndsWithIgnoreCase(u".htm")) {
        takesPart = true;
        return StdString(kImg) + u"kpg_img_navi_icon_document_html";
    }
    // From here on takesPart stays false: these file types get their own icon but no part in
    // printing or saving.
    if (u.EndsWithIgnoreCase(u".pdf")) return StdString(kImg) + u"kpg_img_navi_icon_document_pdf";
    if (DomHandleXML::IsWordFile(u)) return StdString(kImg) + u"kpg_img_navi_icon_document_word";
    if (DomHandleXML::IsPptFile(u)) return StdString(kImg) + u"kpg_img_navi_icon_document_ppt";
    if (DomHandleXML::IsExcelFile(u)) return StdString(kImg) + u"kpg_img_navi_icon_document_excel";
    return StdString(kImg) + u"kpg_img_navi_icon_document";
}

// Dots become underscores, so path 1.2 gives kpg_pt_chk_1_2. The same id goes on the check-box
// image and into the script call of the title link, which is how the two find each other.
StdString RowId(const std::string& path) {
    std::string id = path;
    for (char& c : id)
        if (c == '.') c = '_';
    return Utf8ToStdString("kpg_pt_chk_" + id);
}

StdString Title(const NaviElement& el) {
    return HtmlEscapeLtGtAmp(Utf8ToStdString(GetXmlAttribute(el, "txt")));
}

// Writes three images and a link in a fixed order: plus or minus, check box, folder, title.
// expanded picks the first and third image, selected the check box and the bold title. The list
// item around the row is the caller's.
void AppendFolderRow(StdString& out, const NaviElement& el, const std::string& path, bool expanded, bool selected) {
    const StdString id = RowId(path);
    out.Append(u"<img src=\"").Append(kTransparent).Append(u"\" class=\"").Append(kImg);
    out.Append(expanded ? u"kpg_img_navi_icon_minus" : u"kpg_img_navi_icon_plus");
    out.Append(u"\" onclick=\"ptShowHideSubNodes(this)\"/>");
    out.Append(u"<img src=\"").Append(kTransparent).Append(u"\" class=\"").Append(kImg);
    out.Append(selected ? u"kpg_img_navi_check_all check_all\" " : u"kpg_img_navi_check_none check_none\" ");
    out.Append(u" id=\"").Append(id).Append(u"\" onclick=\"ptCheckLiOrNot(this);\" />");
    out.Append(u"<img src=\"").Append(kTransparent).Append(u"\" class=\"").Append(kImg);
    out.Append(expanded ? u"kpg_img_navi_icon_folder_open" : u"kpg_img_navi_icon_folder_closed");
    out.Append(u"\" onclick=\"ptShowHideFolder(this)\"/>");
    out.Append(u"<a class=\"").Append(selected ? u"kpg_pint_font_bold" : u"");
    out.Append(u" kpg_pint-common\" href=\"javascript:void(0);\" onclick=\"ptRowCheckCall('").Append(id);
    out.Append(u"');return false;\">").Append(Title(el)).Append(u"</a>");
}

void AppendLeafRow(StdString& out, const NaviElement& el, const std::string& path, bool selected,
                   const StdString& operation) {
    bool takesPart = false;
    const StdString icon = LeafIcon(el, takesPart);
    // A .pdf leaf can be chosen under "navisearch" and is disabled under any other operation.
    const bool disabled = !takesPart && operation != u"navisearch";
    const StdString id = RowId(path);
    out.Append(u"<img src=\"").Append(kTransparent).Append(u"\" class=\"").Append(kImg);
    // Disabled comes before selected: a leaf that takes no part shows the disabled box even below
    // a checked folder, and neither its box nor its link gets a click handler.
    if (disabled)
        out.Append(u"kpg_img_navi_check_disabled check_disabled\"");
    else if (selected)
        out.Append(u"kpg_img_navi_check_all check_all\" onclick=\"ptCheckLiOrNot(this);\" ");
    else
        out.Append(u"kpg_img_navi_check_none check_none\" onclick=\"ptCheckLiOrNot(this);\" ");
    out.Append(u" id=\"").Append(id).Append(u"\" />");
    out.Append(u"<img src=\"").Append(kTransparent).Append(u"\" class=\"").Append(icon).Append(u"\"/><a class=\"");
    if (disabled) {
        out.Append(u"kpg_pint-disabled\" href=\"javascript:void(0);\" >");
    } else {
        if (selected) out.Append(u"kpg_pint_font_bold ");
        out.Append(u"kpg_pint-common\" href=\"javascript:void(0);\" onclick=\"ptRowCheckCall('").Append(id);
        out.Append(u"');return false;\">");
    }
    out.Append(Title(el)).Append(u"</a>");
}

// Leaves the li open; the caller writes the row, nested lists if there are any, and the closing
// tag.
void AppendItemStart(StdString& out, const std::string& path, bool folder) {
    out.Append(u"<li hib=\"").Append(Utf8ToStdString(path));
    out.Append(folder ? u"\" sub=\"1\">" : u"\" sub=\"0\" class=\"kpg_li_no_sub\" >");
}

// A collapsed item: a folder row or a leaf row.
void AppendCollapsedItem(StdString& out, const NaviElement& el, const std::string& path, bool selected,
                         const StdString& operation) {
    const bool folder = HasTopicChildren(el);
    AppendItemStart(out, path, folder);
    if (folder)
        AppendFolderRow(out, el, path, false, selected);
    else
        AppendLeafRow(out, el, path, selected, operation);
    out.Append(u"</li>");
}

// The pieces of a position; a piece that is not a positive number is 0,
// which names no topic.
std::vector<int> PositionParts(const StdString& position) {
    std::vector<int> parts;
    for (const std::string& piece : SplitStr(WideToUtf8(position), ".")) {
        std::string p = piece;
        StrTrim(p);
        // Nine digits at most keep the value inside an int: 999999999 is below 2147483647. Longer,
        // empty or non-digit pieces become 0, so "1.x.2" gives 1, 0, 2.
        parts.push_back(!p.empty() && p.size() <= 9 && StrIsDigits(p) ? StrToInt(p) : 0);
    }
    return parts;
}

}  // namespace

NaviElement CustomPrintTopics::GetRootElement(const StdString& libId, const StdString& libVersion,
                                              NaviDocumentPtr& document) {
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->GetLibrary(libId, libVersion);
    if (!lib) {
        LOG_ERROR("GetRootElement, library:[%s %s] isn't exist.", WideToUtf8(libId).c_str(),
                  WideToUtf8(libVersion).c_str());
        return nullptr;
    }
    const std::string path = lib->GetNaviPath();
    // The out parameter keeps the tree alive; the root returned must not be used after it is
    // released.
    document = DomHandleXML::LoadNaviDocument(path);
    if (!document) {
        LOG_ERROR("GetRootElement, navi.xml:[%s] isn't exist.", path.c_str());
        return nullptr;
    }
    NaviElement root = document->RootElement();
    if (!root) LOG_ERROR("GetRootElement, the root of navi.xml:[%s] is null.", path.c_str());
    return root;
}

StdString CustomPrintTopics::GetTreeHtml(const StdString& curHib, const StdString& libId,
                                         const StdString& libVersion, const StdString& operation,
                                         const StdString& isChk) {
    NaviDocumentPtr document;
    NaviElement root = GetRootElement(libId, libVersion, document);
    if (curHib.IsEmpty()) {
        StdString out(u"<ul id=\"kpg_printRoot\" class=\"kpg_expanded\" >");
        int i = 0;
        // A null root still gives the empty root list, so the page gets its kpg_printRoot element
        // even when the library is missing.
        for (NaviElement el = root ? root->FirstChildElement("topic") : nullptr; el;
             el = el->NextSiblingElement("topic"))
            AppendCollapsedItem(out, el, std::to_string(++i), false, operation);
        return out.Append(u"</ul>");
    }
    StdString out(u"<ul class=\"kpg_expanded\" >");
    if (root) out.Append(GetChildNodesHtml(root, curHib, isChk, operation));
    return out.Append(u"</ul>");
}

StdString CustomPrintTopics::GetChildNodesHtml(const NaviElement& root, const StdString& position,
                                               const StdString& isChk, const StdString& operation) {
    if (!root) return StdString();
    NaviElement node = root;
    std::string path;
    // Walks down one child level per piece. A 0 or a number past the last sibling makes node null
    // and ends the walk. path is rebuilt from the numbers taken, not copied from the request text.
    for (int n : PositionParts(position)) {
        NaviElement el = n > 0 ? node->FirstChildElement("topic") : nullptr;
        for (int i = 1; el && i < n; ++i) el = el->NextSiblingElement("topic");
        node = el;
        if (!node) break;
        path += (path.empty() ? "" : ".") + std::to_string(n);
    }
    // path is also empty when no piece was walked; node is then still the root, which is not a
    // position.
    if (!node || path.empty()) {
        LOG_INFO("GetChildNodesHtml, hib:[%s] isn't find.", WideToUtf8(position).c_str());
        return StdString();
    }
    // Anything but "0" selects the children, an empty flag included.
    const bool selected = isChk != u"0";
    StdString out;
    int i = 0;
    for (NaviElement el = node->FirstChildElement("topic"); el; el = el->NextSiblingElement("topic"))
        AppendCollapsedItem(out, el, path + "." + std::to_string(++i), selected, operation);
    return out;
}

StdString CustomPrintTopics::GetTreeHtmlToPosition(const StdString& libId, const StdString& libVersion,
                                                   const StdString& position, const StdString& operation) {
    NaviDocumentPtr document;
    NaviElement root = GetRootElement(libId, libVersion, document);
    // Unlike GetTreeHtml, a missing root gives an empty string here, without a list around it.
    if (!root) return StdString();
    StdString out;
    AppendLevel(out, root, 1, std::string(), PositionParts(position), operation);
    return out;
}

void CustomPrintTopics::AppendLevel(StdString& out, const NaviElement& parent, size_t depth,
                                    const std::string& parentPath, const std::vector<int>& parts,
                                    const StdString& operation) {
    out.Append(depth == 1 ? u"<ul id=\"kpg_printRoot\" class=\"kpg_expanded\" >" : u"<ul class=\"kpg_expanded\" >");
    const size_t n = parts.size();
    int i = 0;
    for (NaviElement el = parent->FirstChildElement("topic"); el; el = el->NextSiblingElement("topic")) {
        ++i;
        const std::string path = depth == 1 ? std::to_string(i) : parentPath + "." + std::to_string(i);
        // The depth > n test has to come first: it keeps parts[depth - 1] inside the vector, on
        // the level below the position and for an empty position.
        const bool onWay = depth > n || i == parts[depth - 1];
        const bool selected = depth > n || (depth == n && onWay);
        // Below the position nothing is opened further, so the recursion goes at most one level
        // past the last piece.
        if (!HasTopicChildren(el) || !onWay || depth > n) {
            AppendCollapsedItem(out, el, path, selected, operation);
            continue;
        }
        AppendItemStart(out, path, true);
        AppendFolderRow(out, el, path, true, selected);
        // The nested list goes inside the li of its folder, before that is closed.
        AppendLevel(out, el, depth + 1, path, parts, operation);
        out.Append(u"</li>");
    }
    out.Append(u"</ul>");
}
