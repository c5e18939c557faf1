/*
 * Serves the note manager page: it builds the HTML of its toolbar, library tree and paged table,
 * and runs delete, import and export with desktop dialogs. The free functions at the end are the
 * way in and forward to one shared instance. That instance keeps no notes itself: every action
 * fetches the database through Store() and must cope with it being closed. A list request turns
 * the product choice into library keys, queries one page, which may correct the page number, and
 * then renders rows and paging from the result. Import and export check for Excel first and report
 * failures in message boxes.
 */
#include "note/dao/NoteDao.h"

#include <tinyxml.h>

#include <set>
#include <system_error>
#include <thread>

#include "database/DataBaseManage.h"
#include "database/NoteSearchDTO.h"
#include "httpd/BundleText.h"
#include "httpd/Resource.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "note/dao/NoteExportFolder.h"
#include "platform/DesktopDialog.h"
#include "servlet/NoteServlet.h"
#include "utils/HExcel/HExcel.h"
#include "utils/HExcel/HExcelException.h"
#include "utils/HFile.h"
#include "utils/HtmlEscape.h"
#include "utils/Jquery.h"
#include "utils/Paging.h"
#include "utils/PagingHtml.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// For text placed inside a quoted attribute. Html() below is for text between tags, and the two
// are not interchangeable, so pick by where the value lands in the markup.
StdString Attr(const StdString& value) {
    return EscapeHtmlAttribute(value);
}
StdString Html(const StdString& value) {
    return HtmlEscapeLtGtAmp(value);
}
StdString Num(uint64_t n) {
    return SysToWide(std::to_string(n));
}

// Item id texts split at ",", empty pieces dropped.
std::vector<StdString> SplitIds(const StdString& ids) {
    // Pieces are passed on as text, not parsed as numbers, so a prefixed id stays whole:
    // "12,,bookmark-7" gives "12" and "bookmark-7".
    std::vector<StdString> out;
    for (const StdString& piece : SplitString(ids, u","))
        if (!piece.IsEmpty()) out.push_back(piece);
    return out;
}

// Shares the folder chooser's limit, so changing that constant in HFile also changes how long the
// import file chooser may stay open.
const int kChooserTimeoutMs = HFile::kChooseFolderTimeoutMs;

}  // namespace

NoteDao* NoteDao::GetInstance() {
    static NoteDao instance;
    return &instance;
}

// Answers null while the database is not open, so each caller must test the result before using
// it. The object belongs to Resource and must not be deleted. Callers ask again for each action
// instead of keeping the pointer, as the open state may change in between.
DataBaseManage* NoteDao::Store() {
    DataBaseManage& store = Resource::GetInstance()->GetDataBaseManage();
    return store.IsOpen() ? &store : nullptr;
}

// --- desktop ---

void NoteDao::ShowMessageBox(const StdString& text, const StdString& caption) {
    plat::GetDesktopDialog().ShowMessage(caption, text, plat::kMbOk | plat::kMbIconInformation, plat::kDialogTimeoutMs);
}

// Shows a message without making the caller wait for the user to close it. The success messages go
// this way, so a finished delete or import can return at once, while failures use ShowMessageBox
// on the calling thread.
void NoteDao::ShowOnOwnThread(const char* textKey, const char* captionKey) {
    // Both texts are looked up before the thread starts and captured by value. The thread is
    // detached and outlives this call, so references to these locals or to the key pointers would
    // dangle.
    const StdString text = GetBundleText(textKey);
    const StdString caption = GetBundleText(captionKey);
    try {
        std::thread([this, text, caption] { ShowMessageBox(text, caption); }).detach();
    } catch (const std::system_error&) {
        // The std::thread constructor throws when no thread can be started. Only the message is
        // lost then: the work it reports is already done, and the caller still returns success.
        LOG_WARN("messagebox alert failed");
    }
}

// Answers nullopt when the clock value can't be turned into local time. localtime_r fills the
// caller's own struct, where localtime would share one static buffer between threads.
std::optional<struct tm> NoteDao::GetLocalTime() {
    const time_t now = time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) {
        LOG_INFO("get localtime failed");
        return std::nullopt;
    }
    return local;
}

std::string NoteDao::ExportFileName(const struct tm& when) {
    char stamp[32];
    // struct tm counts years from 1900 and months from 0, hence the two additions: tm_year 100
    // prints as 2000 and tm_mon 0 as 01. The zero-padded fields give 14 digits, so names sort by
    // time. Two calls within the same second give the same name.
    snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
             when.tm_hour, when.tm_min, when.tm_sec);
    return std::string("Keldo_Notes_") + stamp + ".xlsx";
}

// --- actions ---

bool NoteDao::DeleteNotes(const StdString& itemIds) {
    // No desktop, Cancel or no answer in time: nothing is deleted.
    const int answer =
        plat::GetDesktopDialog().ShowMessage(GetBundleText("msgph.note.manager"), GetBundleText("msgph.delete.sure"),
                                             plat::kMbOkCancel | plat::kMbIconInformation, plat::kDialogTimeoutMs);
    // The confirmation comes before the ids are split or the database is touched, so any answer
    // but OK leaves everything as it was.
    if (answer != plat::kIdOk) return false;
    const std::vector<StdString> ids = SplitIds(itemIds);
    DataBaseManage* store = Store();
    // A closed database ends the action without a message, unlike a failed delete, which is shown
    // to the user. The caller sees false in both cases.
    if (!store) return false;
    if (!store->DeleteItems(ids)) {
        ShowMessageBox(GetBundleText("msgph.del.fail"), GetBundleText("msgph.note.manager"));
        return false;
    }
    ShowOnOwnThread("msgph.del.succ", "msgph.note.manager");
    return true;
}

// Answers the chosen path, or an empty string when nothing usable was chosen. Only a path that
// does not exist brings up a message. Cancel or no choice stays silent, and the caller can't tell
// these cases apart.
std::string NoteDao::ChooseImportFile() {
    const std::vector<plat::DesktopDialog::FileFilter> filters = {{u"XLS", "*.XLS *.xls"},
                                                                  {u"XLSX", "*.XLSX *.xlsx"},
                                                                  {u"XLSM", "*.XLSM *.xlsm"},
                                                                  {u"XLSB", "*.XLSB *.xlsb"},
                                                                  {u"CSV", "*.CSV *.csv"}};
    // The false argument and the use of front() go together: one file is imported per run, and
    // further entries in the list would be ignored.
    const std::vector<std::string> chosen =
        plat::GetDesktopDialog().ChooseOpenFile(StdString(), filters, false, kChooserTimeoutMs);
    if (chosen.empty() || chosen.front().empty()) return std::string();
    const std::string path = chosen.front();
    if (!HFile::IsFileExist(path)) {
        ShowMessageBox(GetBundleText("msg.note.import.notfound"), GetBundleText("msg.note.import.path"));
        return std::string();
    }
    return path;
}

// Accepts a workbook only if the first three cells of its first row form one of the known header
// rows. It opens the workbook just for this check and closes it again, and the import itself then
// works from the path.
bool NoteDao::CheckImportHeader(const StdString& path) {
    if (path.IsEmpty()) return false;
    StdString cells[3];
    HExcel excel;
    try {
        excel.OpenWorkbook(path);
        for (int column = 0; column < 3; ++column) {
            // Cells are addressed from 1, the array from 0, hence column + 1. Trimming lets a
            // header with stray blanks around it still match.
            cells[column] = excel.GetCellValue(1, column + 1);
            cells[column].Trim();
        }
    } catch (const HExcelException& e) {
        // The exception stops here. Cells not read before the failure stay empty, so they can't
        // match the fixed titles below, and the file is turned down as having a wrong header.
        KLOGW(Log::kError, u"operate  excel error: [%s]", e.GetText().CStr());
    }
    // Placed after the try block so that it runs whether reading succeeded or threw. Returning
    // from inside the try or catch would skip it.
    excel.Quit();
    // Three fixed header rows, then one in the current bundle texts. The fixed rows let a file be
    // accepted whatever texts the bundle now gives. A new header wording needs a row of its own
    // here.
    const StdString rows[4][3] = {
        {u"Remark ID", u"Title", u"Content"},
        {u"Remarks No.", u"Title", u"Contents"},
        {u"\u6279\u6ce8\u7f16\u53f7", u"\u6807\u9898", u"\u5185\u5bb9"},
        {GetBundleText("ExportNoteServlet.excel.noteID"), GetBundleText("ExportNoteServlet.excel.noteTitle"),
         GetBundleText("ExportNoteServlet.excel.noteContent")}};
    // The three titles must come from the same row: "Remark ID", "Title", "Content" passes, but
    // "Remark ID", "Title", "Contents" mixes two of the fixed rows and matches neither.
    for (const auto& row : rows)
        if (cells[0] == row[0] && cells[1] == row[1] && cells[2] == row[2]) return true;
    return false;
}

// Sets error only when the header is refused. If the database is closed or the import itself
// fails, error stays as it was passed in, and ImportNotes() falls back to its general failure
// text.
bool NoteDao::ImportExcelFile(const std::string& path, StdString& error) {
    if (!CheckImportHeader(SysToWide(path))) {
        error = GetBundleText("msg.note.import.FormatError");
        return false;
    }
    DataBaseManage* store = Store();
    return store && store->ImportNotesFromExcel(path);
}

// Goes straight to the database without a header check, and has no error text to give back, so a
// failed CSV import is reported with the general message.
bool NoteDao::ImportCsvFile(const std::string& path) {
    DataBaseManage* store = Store();
    return store && store->ImportNotesFromCsv(path);
}

bool NoteDao::ImportNotes() {
    // Comes before the file is chosen, so Excel is required even when the user would pick a CSV
    // file.
    if (!HExcel::IsExcelInstalled()) {
        ShowMessageBox(GetBundleText("msg.note.import.noExcel"), GetBundleText("msg.note.import.path"));
        return false;
    }
    const std::string path = ChooseImportFile();
    // Silent on purpose of the flow: ChooseImportFile() has already shown a message where one is
    // due.
    if (path.empty()) return false;
    StdString error;
    // Only the extension decides, in upper or lower case. Whatever is not CSV takes the Excel
    // path, where the header check turns down files that are no note workbook.
    const bool done =
        HFile::GetFileExtFromUtf8(path).EqualsIgnoreCase(u"CSV") ? ImportCsvFile(path) : ImportExcelFile(path, error);
    if (done) {
        ShowOnOwnThread("msg.note.import.succ", "msg.note.import.path");
        return true;
    }
    ShowMessageBox(error.IsEmpty() ? GetBundleText("msgph.import.fail") : error, GetBundleText("msg.note.import.path"));
    return false;
}

// Writes the chosen items, or all of them when itemIds is empty, to a new workbook in the export
// folder. address is set only on success, so callers must not read it after false.
bool NoteDao::ExportNotes(const StdString& itemIds, StdString& address) {
    if (!HExcel::IsExcelInstalled()) {
        ShowMessageBox(GetBundleText("msg.note.import.noExcel"), GetBundleText("msg.note.import.path"));
        return false;
    }
    const std::optional<struct tm> now = GetLocalTime();
    if (!now) {
        LOG_INFO("get currentime failed");
        return false;
    }
    DataBaseManage* store = Store();
    if (!store) return false;
    std::string dir;
    StdString folderAddress;
    const std::string name = ExportFileName(*now);
    // The folder must exist before the database writes into it. One flag carries both steps, so a
    // folder that can't be made and a failed write end in the same message.
    bool written = note_export::MakeExportFolder(dir, folderAddress);
    if (written) {
        // dir and name are joined as they are, so MakeExportFolder() has to hand back dir with its
        // trailing separator. The same holds for folderAddress below.
        written =
            itemIds.IsEmpty() ? store->ExportEveryItem(dir + name) : store->ExportItems(dir + name, SplitIds(itemIds));
    }
    if (!written) {
        ShowMessageBox(GetBundleText("msgph.export.fail"), GetBundleText("msgph.note.export.path"));
        return false;
    }
    // Built from the same name as the file on disk, so the address and the file can't drift apart.
    // The name is plain ASCII and survives the conversion unchanged.
    address = folderAddress + SysToWide(name);
    return true;
}

// --- library selection and tree ---

std::vector<LibraryKeyPair> NoteDao::GetOtherLibraries() {
    std::vector<LibraryKeyPair> referred, installed, missing;
    if (DataBaseManage* store = Store()) store->GetNoteLibraries(referred);
    LibraryDataDTO::GetInstance()->SplitServerLibList(referred, installed, missing);
    return missing;
}

// Turns the choice in the tree into the library keys the table is queried with. An empty product
// type means all libraries that notes refer to, the reserved word "other" means those of
// GetOtherLibraries(), and anything else is looked up as a product node. productVersion counts
// only in the last case.
std::vector<LibraryKeyPair> NoteDao::GetLibraryFilter(const StdString& productType, const StdString& productVersion) {
    std::vector<LibraryKeyPair> keys;
    if (productType.IsEmpty()) {
        if (DataBaseManage* store = Store()) store->GetNoteLibraries(keys);
        return keys;
    }
    if (productType == u"other") return GetOtherLibraries();
    std::vector<LibraryKeyPair> found;
    LibraryDataDTO::GetInstance()->SyncGetLibIdVersionsOfProductNode(found, productType, productVersion);
    // Joining id and version into one text lets the set drop duplicate pairs and put the rest in
    // text order, so the order of the lookup does not carry over to the result.
    std::set<StdString> texts;
    for (const LibraryKeyPair& key : found) texts.insert(key.GetLibId() + StdString(u" ") + key.GetLibVersion());
    for (const StdString& text : texts) {
        // Splits at the first blank, so a version may hold blanks itself: "LIB1 V1 02" becomes
        // "LIB1" and "V1 02". A blank at position 0 means an empty library id, and that entry is
        // dropped.
        const int blank = text.Find(u' ');
        if (blank <= 0) continue;
        keys.emplace_back(text.SubString(0, blank), text.SubString(blank + 1));
    }
    return keys;
}

// Builds a two-level menu, product types with their versions, from the libraries that notes refer
// to. Libraries in the missing list don't enter the tree and share one closing entry instead,
// whose click handler matches the "other" case of GetLibraryFilter().
StdString NoteDao::GetNoteTreeHtml() {
    std::vector<LibraryKeyPair> referred, installed, missing;
    if (DataBaseManage* store = Store()) store->GetNoteLibraries(referred);
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    registry->SplitServerLibList(referred, installed, missing);
    // Owns the elements built under it, as TinyXML nodes delete their children. The type and
    // version pointers in the loops are valid only while root lives.
    TiXmlElement root("root");
    registry->BuildProductTreeOfServerLibs(installed, &root);
    if (!root.FirstChildElement() && installed.empty()) return StdString();

    StdString out(u"<!-- note product tree -->\n<div class=\"kpg_left_menu_child notechildnavilist\">\n");
    for (TiXmlElement* type = root.FirstChildElement(); type; type = type->NextSiblingElement()) {
        // The plain id t is the visible label, while et goes into the script calls. et is reused
        // by each version below, because showProdVerNote needs the type as well as the version.
        const StdString t = Jquery::GetAttrW(type, "id");
        // Doubly escaped for the script call, then escaped for the attribute.
        const StdString et = Escape(Escape(t));
        out.Append(
               u"<div class=\"kpg_left_menu_lv1\">\n"
               u"<div class=\"kpg_cursor_hand kpg_mrgLeft20 kpg_inline_blk\" onclick=\"")
            .Append(Attr(StdString(u"showProdTypeNote('") + et + StdString(u"',this)")))
            .Append(
                u"\">\n<img class=\"icon_kpg menu_kpg_arrow_r kpg_pdTop5 kpg_mar_verTop5\" "
                u"src=\"css/images/transparent.gif\" />\n"
                u"<div class=\"kpg_menu_lv1_txt_b kpg_color_333 kpg_mrgLeft3 kpg_breakword \">")
            .Append(Html(t))
            .Append(u"</div>\n</div>\n");
        // Versions are written before the type's outer div is closed, so they nest inside it. They
        // start with display:none and stay out of sight until the page's script opens the type.
        for (TiXmlElement* version = type->FirstChildElement(); version; version = version->NextSiblingElement()) {
            const StdString v = Jquery::GetAttrW(version, "id");
            out.Append(
                   u"<div class=\"kpg_left_menu_lv2\" style=\"display:none\">\n"
                   u"<div class=\"kpg_cursor_hand kpg_mrgLeft35 kpg_inline_blk\">\n"
                   u"<img class=\"icon_kpg menu_kpg_dot  kpg_pdTop5 kpg_mar_verTop5\" "
                   u"src=\"css/images/transparent.gif\" />\n"
                   u"<div class=\"kpg_menu_lv2_txt kpg_color_333 kpg_mrgLeft3 kpg_breakword \" onclick=\"")
                .Append(Attr(StdString(u"showProdVerNote('") + et + StdString(u"','") + Escape(Escape(v)) +
                             StdString(u"',this)")))
                .Append(u"\">")
                .Append(Html(v))
                .Append(u"</div>\n</div>\n</div>\n");
        }
        out.Append(u"</div>\n");
    }
    if (!missing.empty()) {
        out.Append(
               u"<div class=\"kpg_left_menu_lv1\">\n<div class=\"kpg_cursor_hand kpg_mrgLeft20 kpg_inline_blk\">\n"
               u"<img class=\"icon_kpg menu_kpg_arrow_r kpg_pdTop5\" src=\"css/images/transparent.gif\" />\n"
               u"<div class=\"kpg_menu_lv1_txt_b kpg_color_333 kpg_mrgLeft3 kpg_breakword \" "
               u"onclick=\"showOtherNote(this)\">")
            .Append(Html(GetBundleText("paramname.notes.other")))
            .Append(u"</div>\n</div>\n</div>\n");
    }
    out.Append(u"</div>\n<!-- end of note product tree -->\n");
    return out;
}

// --- toolbar ---

StdString NoteDao::GetToolBarHtml() {
    // One toolbar button. The first three fields are fixed markup and are written unescaped, so
    // they must stay literals. key names a bundle text, which is looked up and escaped on each
    // call rather than stored in the static table.
    struct Button {
        const char16_t* onclick;
        const char16_t* image;
        const char16_t* source;
        const char* key;
    };
    static const Button kButtons[] = {{u"note_import(this)", u"icon_kpg kpg_vAlignMid icon_kpg_import",
                                       u"css/images/transparent.gif", "uicontrol.import"},
                                      {u"note_export(this)", u"icon_kpg kpg_vAlignMid icon_kpg_export",
                                       u"css/images/transparent.gif", "uicontrol.export"},
                                      {u"note_exportall(this)", u"icon_kpg kpg_vAlignMid icon_kpg_exportAll",
                                       u"css/images/transparent.gif", "uicontrol.exportall"},
                                      {u"note_delete(this)", u"icon_kpg kpg_vAlignMid icon_kpg_del",
                                       u"css/new/images/transparent.gif", "uicontrol.delete"}};
    StdString out(u"<div class=\"kpg_cnt_right_top\">\n<div class=\"kpg_list_oper\">\n");
    for (const Button& b : kButtons) {
        out.Append(u"<span class=\"kpg_cursor_hand\" onclick=\"")
            .Append(b.onclick)
            .Append(u"\"><img class=\"")
            .Append(b.image)
            .Append(u"\" src=\"")
            .Append(b.source)
            .Append(u"\" /><span class=\"kpg_span_txt_ML3R10\">")
            .Append(Html(GetBundleText(b.key)))
            .Append(u"</span></span>\n");
    }
    out.Append(u"</div>\n<div class=\"kpg_list_srh_wrapper\">\n<table><tr><td><span class=\"search_my_tip\">")
        .Append(Html(GetBundleText("paramname.edit.notesearchpos")))
        .Append(u"</span></td>\n<td><div class=\"kpg_list_srh_box\"><input type=\"text\" title=\"")
        .Append(Attr(GetBundleText("msgph.note.search.key.input")))
        .Append(
            u"\" class=\"kpg_list_srh_input note_search_box\" id=\"note_search_input_text\" "
            u"onkeydown=\"entersubmit(event)\" /><img class=\"icon_kpg icon_kpg_srh kpg_vAlignMid\" "
            u"src=\"css/new/images/transparent.gif\" style=\"cursor:pointer;\" onclick=\"note_searchTitle();\" "
            u"/></div></td></tr></table>\n</div>\n<div class=\"kpg_clrBoth\"></div>\n</div>\n");
    return out;
}

// --- table ---

uint64_t NoteDao::QueryNoteListPage(std::vector<NoteDTO>& notes, const std::vector<LibraryKeyPair>& libraries,
                                    const NoteSearchDTO& search, StdString& pageNum, const StdString& pageSize) {
    notes.clear();
    DataBaseManage* store = Store();
    if (!store) return 0;
    // The count and the page queries get the same libraries and search values. They must stay the
    // same, or the clamp below would work with a total that does not fit the rows.
    const uint64_t total = store->CountItems(libraries, &search);
    const int64_t size = pageSize.ToInt(0);
    int64_t page = pageNum.ToInt(0);
    if (page < 1) {
        page = 1;
        pageNum = u"1";
    }
    // Every page is empty with no rows a page: page 1 at once.
    if (size < 1) {
        pageNum = u"1";
        return total;
    }
    // May be one page too high, which the step back below makes good. With 40 rows and 15 a page
    // it gives 3, the true last page. With 45 rows it gives 4, so a request for page 9 is clamped
    // to 4, finds nothing, and ends on page 3.
    const int64_t last = static_cast<int64_t>(total / static_cast<uint64_t>(size)) + 1;
    if (page > last) {
        page = last;
        pageNum = SysToWide(std::to_string(page));
    }
    store->QueryItemsPage(notes, size, page, libraries, &search);
    // Past the clamp only a total that is a multiple of the size leaves the
    // page empty: one step back reaches the last full page.
    if (notes.empty() && page > 1) {
        --page;
        pageNum = SysToWide(std::to_string(page));
        store->QueryItemsPage(notes, size, page, libraries, &search);
    }
    return total;
}

// Only view flag "0" gets a link to the topic. Other notes get a script link that does nothing,
// and GetNoteListHtml() greys them out by the same test, so both places have to change together.
StdString NoteDao::GetNoteLink(const NoteDTO& note) {
    if (note.GetViewFlag() != u"0") return StdString(u"javaScript:void(0);");
    return NoteServlet::BuildTopicLink(u"/newkpg.cgi", note);
}

// pageNum must be the number as corrected by QueryNoteListPage(), or the paging bar would name a
// page other than the one in the table.
StdString NoteDao::GetPagingHtml(const StdString& pageSize, const StdString& pageNum, uint64_t total) {
    const Paging paging(pageSize.ToInt(0), pageNum, static_cast<int>(total));
    return BuildPagingHtml(paging, total,
                           {u"id_totalNoteNum", GetBundleText("paramname.record"), GetBundleText("xhref.prev"),
                            GetBundleText("xhref.next"), u"gotoNotePage"});
}

// Renders the whole table block: header with the date filter, one row per shown note, the paging
// bar, the page size choice and the hidden detail box. All of it comes from one page query made up
// front.
StdString NoteDao::GetNoteListHtml(const StdString& productType, const StdString& productVersion,
                                   const StdString& pageNum, const StdString& pageSize, const StdString& title,
                                   const StdString& content, const StdString& timeStart, const StdString& timeEnd) {
    const std::vector<LibraryKeyPair> libraries = GetLibraryFilter(productType, productVersion);
    NoteSearchDTO search;
    search.SetTitle(title);
    search.SetContent(content);
    search.SetTimeStart(timeStart);
    search.SetTimeEnd(timeEnd);
    std::vector<NoteDTO> notes;
    // A copy, because the query may correct the number while pageNum is const. From here on page
    // is the one that counts.
    StdString page = pageNum;
    const uint64_t total = QueryNoteListPage(notes, libraries, search, page, pageSize);

    const StdString img(u"src=\"css/images/transparent.gif\"");
    StdString out(
        u"<table id=\"kpg_annote_data_table\" class=\"kpg_table\" width=\"99%\" cellpadding=\"1\" "
        u"cellspacing=\"0\" border=\"0\" style=\"padding-left:10px;\">\n<thead><tr>\n"
        u"<th width=\"30px\" align=\"center\"><input type=\"checkbox\" onclick=\"note_selectAll(this)\" "
        u"title=\"");
    out.Append(Attr(GetBundleText("kpg.library.select.all")))
        .Append(
            u"\" /></th>\n<th width=\"35%\" align=\"left\"><div class=\"tableheader\" "
            u"onclick=\"note_sortTitle(this)\"><span class=\"note_table_th_text\">")
        .Append(Html(GetBundleText("table.title.title")))
        .Append(u"</span><img class=\"icon_kpg kpg_arrow_sort_down iconSort\" ")
        .Append(img)
        .Append(u" /></div></th>\n<th width=\"50%\" align=\"left\"><div><span class=\"note_table_th_text\">")
        .Append(Html(GetBundleText("table.title.content")))
        .Append(
            u"</span></div></th>\n<th width=\"120px\" align=\"left\"><div style=\"width:100%;position:relative;\">\n"
            u"<div class=\"kpg_note_timeselect\" style=\"display:none;\">\n<div class=\"note_time_title\">"
            u"<div class=\"titletext\">")
        .Append(Html(GetBundleText("new.datecontrol.title")))
        .Append(
            u"</div><a class=\"closetime\" href=\"javascript:void(0);\" onclick=\"closeTimeSelect();\"></a></div>\n"
            u"<div class=\"note_time_body\"><div class=\"time_div\"><table>\n<tr><td><div class=\"timelabel\">")
        .Append(Html(GetBundleText("parmname.start")))
        .Append(
            u"</div></td><td><input type=\"text\" readonly=\"readonly\" class=\"time_text\" "
            u"id=\"q_lastModTimeStart\" onclick=\"hideEndCanlendar()\" /></td></tr>\n"
            u"<tr><td><div class=\"timelabel\">")
        .Append(Html(GetBundleText("parmname.end")))
        .Append(
            u"</div></td><td><input type=\"text\" readonly=\"readonly\" class=\"time_text\" "
            u"id=\"q_lastModTimeEnd\" /></td></tr>\n</table></div></div>\n<div class=\"note_time_bottom\">"
            u"<a href=\"javascript:void(0)\" onclick=\"clearTime()\" class=\"btnfilterTime cancel\"><span>")
        .Append(Html(GetBundleText("new.datecontrol.button.clear")))
        .Append(
            u"</span></a><a href=\"javascript:void(0)\" onclick=\"selectTime()\" "
            u"class=\"btnfilterTime confirm\"><span>")
        .Append(Html(GetBundleText("msgph.upload.button.ok")))
        .Append(
            u"</span></a></div>\n</div>\n<div class=\"btnShowtimeFilter\" onclick=\"note_showTimefilter();\">"
            u"<img class=\"icon_kpg kpg_arrow_black_down\" ")
        .Append(img)
        .Append(
            u" /></div>\n<div class=\"tableheader currentSelect\" style=\"margin-right:20px;\" "
            u"onclick=\"note_sortDate(this)\"><span class=\"note_table_th_text\">")
        .Append(Html(GetBundleText("table.title.date")))
        .Append(u"</span><img class=\"icon_kpg kpg_arrow_sort_down iconSort\" ")
        .Append(img)
        .Append(u" />");
    // One bound is enough to mark the date column as filtered, as a search may have a start
    // without an end or the reverse.
    if (!timeStart.IsEmpty() || !timeEnd.IsEmpty())
        out.Append(u"<img class=\"icon_kpg kpg_arrow_filter\" ").Append(img).Append(u" />");
    out.Append(u"</div>\n</div></th>\n</tr></thead>\n<tbody>\n");

    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    // Counts the rows written, not the notes read. Hidden notes are skipped before it advances, so
    // if the second of three notes is hidden, the others are rows 0 and 1 without a gap.
    int row = 0;
    for (const NoteDTO& note : notes) {
        if (note.GetIsShow() == u"false") continue;
        const StdString i = Num(static_cast<uint64_t>(row));
        // The prefix keeps a bookmark and another note with the same number apart: note 12 gives
        // "12" or "bookmark-12".
        const StdString id = note.GetBrowserType() == u"bookmark" ? StdString(u"bookmark-") + Num(note.GetNoteId())
                                                                  : Num(note.GetNoteId());
        const StdString link = GetNoteLink(note);
        const bool live = note.GetViewFlag() == u"0";
        // Left without its closing bracket so that it can serve twice. The title link adds a class
        // and a title before closing the tag, and the detail link closes it directly.
        const StdString anchorStart = StdString(u"<a href=\"") + Attr(link) + StdString(u"\"") +
                                      StdString(live ? u"" : u" style=\"color:#ccc;cursor:text;\"");
        const StdString shownTitle = HtmlEscapeMultiline(note.GetTitle());
        // The row count starts at 0, so an even value is the first, third and fifth row on screen
        // and takes the odd style.
        out.Append(row % 2 == 0 ? u"<tr class=\"kpg_odd \">\n" : u"<tr class=\"kpg_even \">\n")
            .Append(
                u"<th align=\"center\" style=\"border:none;background:none;\"><input type=\"checkbox\" "
                u"onclick=\"note_cancelSelectAll(this)\" noteid=\"")
            .Append(Attr(id))
            .Append(u"\" /></th>\n<td align=\"left\"><div style=\"float:left; width:85%;\">")
            .Append(anchorStart)
            .Append(u" class=\"note_title\" title=\"")
            .Append(shownTitle)
            .Append(u"\">")
            .Append(shownTitle)
            .Append(
                u"</a></div>\n<div style=\"float:left\"><span id=\"kpg_detail_span\" "
                u"onmouseover=\"javascript:showDetailDiv(event,")
            .Append(i)
            .Append(u");\" onmouseout=\"hideDetailDiv();\"><img class=\"icon_kpg icon_kpg_detail_read\" ")
            .Append(img)
            .Append(u" style=\"margin-left:5px;margin-top:5px;\" /></span>\n");
        // Writes a hidden input whose name and id are the prefix plus the row number, such as
        // td_libId3. The detail icon passes the same number to showDetailDiv, which ties the icon
        // to the fields of its row.
        auto hidden = [&out, &i](const char16_t* prefix, const StdString& value) {
            out.Append(u"<input type=\"hidden\" name=\"")
                .Append(prefix)
                .Append(i)
                .Append(u"\" id=\"")
                .Append(prefix)
                .Append(i)
                .Append(u"\" value=\"")
                .Append(Attr(value))
                .Append(u"\" />\n");
        };
        // Name and product come from the registry, and are left out when it has no such library.
        // Id and version come from the note itself and are written in both cases.
        if (LibraryDTOPtr lib = registry->GetLibrary(note.GetLibId(), note.GetLibVersion())) {
            hidden(u"td_libName", lib->GetLibName());
            hidden(u"td_libVer", note.GetLibVersion());
            hidden(u"td_libId", note.GetLibId());
            hidden(u"td_prdtType", lib->GetProductType());
            hidden(u"td_prdVer", lib->GetProductVersion());
        } else {
            hidden(u"td_libVer", note.GetLibVersion());
            hidden(u"td_libId", note.GetLibId());
        }
        bool cut = false;
        StdString summary = GetNoteContentSummary(note, 200, cut);
        // Trims a copy only to test for blankness, so the shown summary keeps its own spacing. A
        // blank one gets a non-breaking space entity, which keeps the cell from being empty.
        StdString trimmed = summary;
        trimmed.Trim();
        if (trimmed.IsEmpty()) summary.Append(u"&nbsp;");
        // mktime may normalise the struct it is given, so it works on a copy of the note's time.
        struct tm changed = note.GetLastMod();
        const time_t seconds = mktime(&changed);
        out.Append(u"</div>\n</td>\n<td align=\"left\"><div style=\"float:left;width:90%;\"><span>")
            .Append(summary)
            .Append(u"</span></div>\n<div>&nbsp;")
            .Append(anchorStart)
            .Append(u">[")
            .Append(Html(GetBundleText("xhref.detail")))
            .Append(u"]</a>&nbsp;</div></td>\n<td align=\"left\"><span style=\"display:none\">")
            .Append(Num(seconds < 0 ? 0 : static_cast<uint64_t>(seconds)))
            .Append(u"</span>")
            .Append(Html(SysToWide(note.GetLastModText())))
            .Append(u"</td>\n</tr>\n");
        ++row;
    }
    if (notes.empty()) {
        out.Append(
               u"<tr class=\"one\"><td colspan=\"4\"><div class=\"kpg_note_nofound\"><div "
               u"class=\"kpg_note_nofound_msg\"><div class=\"kpg_note_nofound_msg_text\">")
            .Append(Html(GetBundleText("msgph.note.nofound.text1")))
            .Append(u"</div></div></div></td></tr>\n");
    }
    // Written even when the page has no notes, then hidden by style, so the NoteRowNum element is
    // present in every answer.
    out.Append(
           u"</tbody>\n</table>\n<table class=\"kpg_pagination_table\" width=\"99%\" cellpadding=\"1\" "
           u"cellspacing=\"0\" border=\"0\" style=\"background:#F7F7F7;padding-left:10px;")
        .Append(notes.empty() ? u" display:none; " : u"")
        .Append(u"\"><tr><td align=\"right\">")
        .Append(GetPagingHtml(pageSize, page, total))
        .Append(u"<select id=\"NoteRowNum\" size=\"1\" name=\"rowNum\" onChange=\"note_changePageSize()\">");
    // The size is compared as text with the five choices. Any other value, such as "20", still
    // sets the rows per page but leaves no option marked as selected.
    for (const char16_t* option : {u"15", u"25", u"50", u"75", u"100"}) {
        out.Append(u"<option value=\"")
            .Append(option)
            .Append(pageSize == option ? u"\" selected=\"selected\">" : u"\">")
            .Append(option)
            .Append(u"</option>");
    }
    // One box for the whole table, outside the rows. It starts hidden and with an empty table, as
    // the details of a row are held in that row's hidden inputs.
    out.Append(
           u"</select></td></tr></table>\n<div id=\"kpg_notelist_detail_div\" style=\"display:none;\">\n"
           u"<div class=\"kpg_arrow_left\"></div>\n<div class=\"kpg_arrow_space\"><span "
           u"class=\"kpg_arrow_space_title\">")
        .Append(Html(GetBundleText("msgph.notes.detail.tip.title")))
        .Append(
            u"</span></div>\n<div class=\"kpg_detailTb_cnt\"><table id=\"kpg_notelist_detail_tb\" width=\"100%\" "
            u"border=\"0\" cellspacing=\"1\" cellpadding=\"2\"></table></div>\n</div>\n");
    return out;
}

// --- entry functions ---

StdString NoteToolBarHtml() {
    return NoteDao::GetInstance()->GetToolBarHtml();
}
StdString NoteTreeHtml() {
    return NoteDao::GetInstance()->GetNoteTreeHtml();
}
StdString NoteListHtml(const StdString& productType, const StdString& productVersion, const StdString& pageNum,
                       const StdString& pageSize, const StdString& title, const StdString& content,
                       const StdString& timeStart, const StdString& timeEnd) {
    // Without a page number or page size the answer is an empty string, and neither the registry
    // nor the database is asked.
    if (pageNum.IsEmpty() || pageSize.IsEmpty()) return StdString();
    return NoteDao::GetInstance()->GetNoteListHtml(productType, productVersion, pageNum, pageSize, title, content,
                                                   timeStart, timeEnd);
}
bool NoteDeleteItems(const StdString& itemIds) {
    return NoteDao::GetInstance()->DeleteNotes(itemIds);
}
bool NoteImportFile() {
    return NoteDao::GetInstance()->ImportNotes();
}
bool NoteExportItems(const StdString& itemIds, StdString& address) {
    return NoteDao::GetInstance()->ExportNotes(itemIds, address);
}
