// The plug-in manager's view of one plug-in: the texts, colour and button
// of its task state, and its element of the list. The list's markup is
// parsed by the toolkit, so every text of the catalogue is escaped for its
// place and only plain picture paths of the skin reach a style.
#include "KeldoVell/src/dto/PluginItem.h"

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

namespace {

StdString Wide(const std::string& utf8) {
    return StdString(Utf8ToWString(utf8));
}

}  // namespace

StdString PluginItem::MarkupText(const StdString& text) {
    return HtmlEscapeLtGtAmp(text);
}

StdString PluginItem::MarkupAttribute(const StdString& text) {
    return EscapeHtmlAttribute(text);
}

bool PluginItem::IsPlainPicturePath(const std::string& path) {
    // The empty test comes first because path[0] is read next. ".." is refused wherever it stands,
    // so "a..b.png" fails too, while "img/mail-1.png" passes.
    if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos) return false;
    for (char c : path) {
        // The set leaves out quotes, brackets, ";", ":" and "\", so an accepted path can neither
        // end the url(...) it is put in nor name a scheme. Bytes of non-ASCII UTF-8 text fall
        // outside the ranges and are refused.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.' || c == '/';
        if (!plain) return false;
    }
    return true;
}

void PluginItem::GetPresentation(const GlobalFun& texts, StdString& statusText, StdString& colour,
                                 StdString& buttonText, StdString& buttonImage) const {
    // One copy feeds the tests below, so a change on another thread cannot pair the text of one
    // state with the button of another.
    const PluginInfo info = GetInfo();
    const char16_t* status = nullptr;
    const char16_t* button = nullptr;
    const char16_t* image = nullptr;
    colour = StdString();
    // States 0 and 7 offer cancel, 4 and 6 follow the stored status, and 5 and 8 show a failure in
    // kFailColour. A fresh record, in state 6 with status "noadd", therefore gets the add button.
    switch (info.taskState) {
        case 0:
            status = u"plugin.dlg.waiting";
            button = u"plugin.dlg.buttontext.cancel";
            image = u"cancel.png";
            break;
        case 4:
        case 6:
            if (info.status == "added") {
                status = u"plugin.dlg.downloadAdded";
                button = u"plugin.dlg.buttontext.delete";
                image = u"delete.png";
            } else if (info.status == "upgreade") {
                status = u"plugin.dlg.upgrade";
                button = u"plugin.dlg.buttontext.upgrade";
                image = u"upgrade.png";
            } else {
                status = u"plugin.dlg.downloadUnAdd";
                button = u"plugin.dlg.buttontext.add";
                image = u"add.png";
            }
            break;
        case 5:
        case 8:
            colour = kFailColour;
            if (info.status == "upgreade") {
                status = u"plugin.dlg.upgradefail";
                button = u"plugin.dlg.buttontext.upgrade";
                image = u"upgrade.png";
            } else {
                // The restart flag picks between the two failure texts; the button is to add in
                // both cases.
                status = info.restart ? u"plugin.dlg.restart.error" : u"plugin.dlg.addfail";
                button = u"plugin.dlg.buttontext.add";
                image = u"add.png";
            }
            break;
        case 7:
            // SetTaskState leaves status alone, so it still tells where the task started: "added"
            // means that a deletion runs, and other values, "upgreade" among them, count as
            // adding.
            status = info.status == "added" ? u"plugin.dlg.deleting" : u"plugin.dlg.adding";
            button = u"plugin.dlg.buttontext.cancel";
            image = u"cancel.png";
            break;
        default: break;
    }
    statusText = status ? texts.GetText(status) : StdString();
    buttonText = button ? texts.GetText(button) : StdString();
    // With add.png this gives "url(img/add.png) no-repeat;". A state outside the cases leaves the
    // three pointers null, which gives empty texts and "url(img/) no-repeat;".
    buttonImage = StdString(u"url(img/");
    if (image) buttonImage.Append(image);
    buttonImage.Append(u") no-repeat;");
}

StdString PluginItem::GetTipText(const GlobalFun& texts) const {
    const PluginInfo info = GetInfo();
    // The failure states 5 and 8 get no tip either, although GetPresentation gives them a button.
    if (info.taskState != 4 && info.taskState != 6) return StdString();
    if (info.status == "added") return texts.GetText(u"pluginmanager.display.deleteapplication.tips");
    if (info.status == "upgreade") return texts.GetText(u"pluginmanager.display.upgradeapplication.tips");
    return texts.GetText(u"pluginmanager.display.addapplication.tips");
}

StdString PluginItem::BuildItemHtml(const GlobalFun& texts, const std::string& highlightId) const {
    const PluginInfo info = GetInfo();
    StdString statusText, colour, buttonText, buttonImage;
    GetPresentation(texts, statusText, colour, buttonText, buttonImage);
    // An icon that is not a plain path of the skin would reach the style.
    const std::string icon = IsPlainPicturePath(info.icon) ? info.icon : "img/default.png";
    // The path goes in without escaping because it has passed IsPlainPicturePath or is the fixed
    // default. A further source of icon paths needs the same check.
    const StdString bg = StdString(u"url(").Append(Wide(icon)).Append(u")");
    // The new-item mark is always part of the markup; for a plug-in that is not new it is hidden
    // by style.
    const StdString newStyle = info.isNew ? StdString() : StdString(u"display:none;");
    // With kFailColour this is "color:#ed6d1f;". An empty colour adds no style, so the colour of
    // the list applies.
    const StdString colourStyle =
        colour.IsEmpty() ? StdString() : StdString(u"color:").Append(MarkupAttribute(colour)).Append(u";");
    // Escaped once here for the two places that carry it, pluginId on the outer element and
    // pluginid on the button.
    const StdString id = MarkupAttribute(Wide(info.id));
    const StdString status = MarkupText(statusText);

    StdString html(u"<div class=\"pluginitem\" ");
    // Compared with the raw id, not the escaped one, so the caller passes highlightId as the store
    // holds it.
    if (info.id == highlightId) html.Append(u" style=\"background:#ffff00;\" ");
    html.Append(u" pluginId=\"").Append(id).Append(u"\" ").Append(u">\n");
    html.Append(u"<div class=\"pluginitemleft\">").Append(u"  <div class=\"pluginitemimg\" style=\"background:\n");
    html.Append(bg).Append(u" no-repeat;\" title=\"").Append(MarkupAttribute(Wide(info.description))).Append(u"\">\n");
    html.Append(u"  </div>\n</div>\n");
    html.Append(u"  <div class=\"pluginitemdes\">\n    <div class=\"pluginitemtextbox\">\n");
    html.Append(u"\t   <div class=\"pluginitemtext\">\n");
    html.Append(MarkupText(Wide(info.name))).Append(u"      </div>\n  </div>\n");
    // The same status text goes in twice, each time with the escaping of its place: as the title's
    // attribute value and as the element's text.
    html.Append(u"  <div class=\"pluginitemstatus\" title=\"")
        .Append(MarkupAttribute(statusText))
        .Append(u"\" style=\"")
        .Append(colourStyle)
        .Append(u"\">")
        .Append(status)
        .Append(u"  </div>\n");
    html.Append(u"<div class=\"pluginitembottom\">\n    <div class=\"pluginitemopt\" pluginid=\"")
        .Append(id)
        .Append(u"\" style=\"background:\n");
    html.Append(MarkupAttribute(buttonImage)).Append(u"\">\n");
    html.Append(MarkupText(buttonText)).Append(u"    </div>\n");
    html.Append(u"    <div class=\"newitemimg\" style=\"").Append(newStyle).Append(u"\">\n");
    // Closes four elements, from the inside out: newitemimg, pluginitembottom, pluginitemdes and
    // the outer pluginitem. An element added above must be closed before this or counted here.
    html.Append(u"    </div>\n</div>\n</div>\n</div>\n");
    return html;
}
