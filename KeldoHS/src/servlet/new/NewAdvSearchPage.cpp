/*
 * Builds the advanced search form as one HTML page, written piece by piece to the response. Serve
 * collects the scopes, answers with an error page when there are none, and otherwise calls Write,
 * which turns them into parallel texts and sends head, script variables, word rows, scope rows,
 * type rows and closing tags in that order. The order matters because inline scripts run while the
 * browser parses them and use globals, such as options and sortMap, that earlier pieces declared.
 * The mode number is handed down to the writers and selects new or classic markup and library or
 * home behaviour.
 */
#include "servlet/new/NewAdvSearchPage.h"

#include <algorithm>
#include <map>
#include <set>

#include "Init/ConfigService.h"
#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "libraries/service/LibService.h"
#include "search/dao/SearchDao.h"
#include "servlet/ClassicAdvancedSearchPage.h"
#include "servlet/LibNotExistServlet.h"
#include "servlet/PageRender.h"
#include "servlet/new/NewResultWriters.h"
#include "servlet/new/NewTypeSearchResultServlet.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace {

// Fills the version half of a folder's scope pair, where a library has its version.
// BuildScopeLists tells the two kinds apart by this exact text, and it also ends up in libVers, so
// the page's scripts receive it too.
const StdString kVirtualFolder(u"virtualFolder");

// For text placed between the quotes of a script string. Text in a markup attribute goes through
// Attr instead, because the two contexts have different escape rules.
StdString Js(const StdString& s) {
    return EscapeScriptString(s);
}

StdString Attr(const StdString& s) {
    return EscapeHtmlAttribute(s);
}

// A mode combines two independent choices: home or library here, new or classic in IsClassic.
// Modes 1 and 3 are home, 2 and 3 are classic, so 3 answers true to both questions and 0 to
// neither.
bool IsHome(int mode) {
    return mode == NewAdvSearchPage::kModeHome || mode == NewAdvSearchPage::kModeClassicHome;
}

bool IsClassic(int mode) {
    return mode == NewAdvSearchPage::kModeClassicLibrary || mode == NewAdvSearchPage::kModeClassicHome;
}

const char16_t kColorCell[] = u"<td class=\"kpg_color\">&nbsp;</td>";
const char16_t kEmptyCell[] = u"<td>&nbsp;</td>";

// Pads a row to the table's four columns: after a label and an input a caller asks for 2 cells,
// after a label alone for 3. A count of 0 writes nothing.
void Cells(HttpServletResponse& response, const char16_t* cell, int count) {
    for (int i = 0; i < count; ++i) WriteLine(response, cell);
}

// A text input of the word rows; enter submits the form.
StdString WordInput(const char16_t* id, const char16_t* name) {
    return StdString(u"<input type=\"text\" id=\"") + id + u"\" name=\"" + name +
           u"\" class=\"searchTextFeild\" onkeydown=\"enterSubmit(this.form,event);\" />";
}

// Opens the head element but does not close it, since the variables of WriteVariables still belong
// inside. libIds and libVers are printed here, so both lists must be complete before the call.
void WriteHead(HttpServletRequest& request, HttpServletResponse& response, const StdString& libIds,
               const StdString& libVers, int mode) {
    const bool ie = request.GetBrowserType() == 0;
    const bool classic = IsClassic(mode);
    const StdString tag(kReleaseTag);
    WriteLine(response,
              u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
              u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    WriteLine(response, u"<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    WriteLine(response, u"<head>");
    if (ie && !classic) WriteLine(response, u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7; IE=8\">");
    WriteLine(response, StdString(u"<title>Keldo-") + GetBundleText("msgph.advance.search") + u"</title>");
    WriteLine(response, u"<meta http-equiv=\"pragma\" content=\"no-cache\">");
    WriteLine(response, u"<meta http-equiv=\"cache-control\" content=\"no-cache\">");
    WriteLine(response, u"<meta http-equiv=\"expires\" content=\"0\">");
    WriteLine(response, u"<meta http-equiv=\"keywords\" content=\"Advance Search\">");
    WriteLine(response, u"<meta http-equiv=\"description\" content=\"Advance Search\">");
    if (ie) WriteLine(response, u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\">");
    WriteLine(response, u"<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" type=\"image/x-icon\" />");
    // The classic home form takes its look from the page head's sheets.
    for (const char16_t* css : {u"css/style.css", u"css/search/search.css"}) {
        if (mode == NewAdvSearchPage::kModeClassicHome && StdString(css) == u"css/style.css") continue;
        // The release tag is part of the address, so a new tag gives a new address and the browser
        // does not reuse a sheet it cached under the former one.
        WriteLine(response,
                  StdString(u"<link rel=\"stylesheet\" type=\"text/css\" href=\"") + css + u"?time=" + tag + u"\" />");
    }
    // The classic assignments end without a semicolon and rely on the script language to end the
    // statement at the line break, so each has to stay on a line of its own.
    const char16_t* end = classic ? u"\"" : u"\";";
    WriteLine(response, u"<script language=\"javascript\" type=\"text/javascript\">");
    WriteLine(response, StdString(u"var libIds = \"") + Js(libIds) + end);
    WriteLine(response, StdString(u"var libVers = \"") + Js(libVers) + end);
    WriteLine(response, u"</script>");
    const char16_t* const query[] = {u"js/search/advance/luceneQueryConstructor.js",
                                     u"js/search/advance/luceneQueryEscaper.js",
                                     u"js/search/advance/luceneQueryValidator.js"};
    // The load order differs by form: jQuery comes first in the new one and last in the classic
    // one. hashmap.js is loaded for both, ahead of the variables block, which calls new HashMap().
    std::vector<const char16_t*> scripts;
    if (!classic) scripts.push_back(u"js/jquery-1.4.2.js");
    scripts.insert(scripts.end(), std::begin(query), std::end(query));
    scripts.push_back(classic ? u"js/search/advance/advance_search.js" : u"js/new/search/adv/newAdvance_search.js");
    scripts.push_back(u"js/search/advance/hashmap.js");
    if (classic) scripts.push_back(u"js/jquery-1.4.2.js");
    for (const char16_t* script : scripts)
        WriteLine(response, StdString(u"<script language=\"javascript\" type=\"text/javascript\" src=\"") + script +
                                u"?time=" + tag + u"\"></script>");
    // Only the new forms adjust their height. The ready call uses jQuery as soon as it is parsed,
    // so it has to follow the script tags above.
    if (classic) return;
    NewTypeSearchResultServlet::WriteAdjustHeightScript(
        response, StdString(u"jQuery(document).ready(function(){adjustHeight();});"));
}

// The message texts of both forms' scripts.
const struct {
    // Goes into the page unescaped as the name of a variable, so it has to be a valid script
    // identifier.
    const char16_t* name;
    const char* key;
} kFormTexts[] = {{u"reqError", "msgph.req.error"},
                  {u"unSupportIE", "msgph.unable.support.ie"},
                  {u"unSupportFirefox", "msgph.unable.support.firefox"},
                  {u"unsupportBrowser", "msgph.unable.support.browser"},
                  {u"inputKeywords", "msgph.search.key.input"},
                  {u"selectPackages", "msgph.search.package.no"}};

// The classic form's variables: most lines without their ";", and the
// script block left open for the form's start.
void WriteClassicVariables(HttpServletResponse& response, int mode, const StdString& lib, const StdString& v,
                           const StdString& options, const StdString& language) {
    response.Write(BuildAdvLibScriptVars(IsHome(mode), lib, v));
    WriteLine(response, StdString(u"var options  = \"") + Js(options) + u"\";");
    for (const auto& t : kFormTexts)
        WriteLine(response, StdString(u"var ") + t.name + u" = \"" + Js(GetBundleText(t.key)) + u"\"");
    WriteLine(response, StdString(u"var gLan =\"") + Js(language) + u"\";");
    WriteLine(response, StdString(u"var gLanNotation = '") + Js(GetBundleText("msgph.seach.keyword.note")) + u"';");
    response.Write(u"var sortMap = new HashMap();");
}

// Declares the globals that the later inline scripts depend on: options for the scope list and
// sortMap for the type rows. It therefore has to run after WriteHead and before any row is
// written.
void WriteVariables(HttpServletResponse& response, int mode, const StdString& lib, const StdString& v,
                    const StdString& options, const StdString& language) {
    WriteLine(response, u"<script language=\"javascript\" type=\"text/javascript\">");
    // Here the two forms differ in who closes the block: the classic branch returns with the
    // script element still open and Write ends it, while the new branch closes it at the bottom of
    // this method.
    if (IsClassic(mode)) {
        WriteClassicVariables(response, mode, lib, v, options, language);
        return;
    }
    // In home mode the scripts see null rather than an empty string, whatever lib and v the
    // request carried.
    if (IsHome(mode)) {
        WriteLine(response, u"var lib = null;");
        WriteLine(response, u"var v = null;");
    } else {
        WriteLine(response, StdString(u"var lib = \"") + Js(lib) + u"\";");
        WriteLine(response, StdString(u"var v = \"") + Js(v) + u"\";");
    }
    WriteLine(response, u"var g_bIsNewPage = true;");
    WriteLine(response, StdString(u"var options = \"") + Js(options) + u"\";");
    for (const auto& t : kFormTexts)
        WriteLine(response, StdString(u"var ") + t.name + u" = \"" + Js(GetBundleText(t.key)) + u"\";");
    WriteLine(response, StdString(u"var gLan = \"") + Js(language) + u"\";");
    WriteLine(response, StdString(u"var gLanNotation = '") + Js(GetBundleText("msgph.seach.keyword.note")) + u"';");
    WriteLine(response, u"var sortMap = new HashMap();");
    WriteLine(response, u"</script>");
}

// The names q, iq, userInput, packageXml and title are the parameters that
// NewAdvSearchResultServlet::ServeAdvancedSearch reads, so a rename has to be made on both sides.
// A packageXml that is still empty on submit leads to the nothing-to-search error there.
void WriteHiddenFields(HttpServletResponse& response, int mode) {
    WriteLine(response, u"<input type=\"hidden\" name=\"noField-allModifier\" value=\"+|0\" />");
    WriteLine(response, u"<input type=\"hidden\" name=\"noField-phraseModifier\" value=\"+|+\" />");
    WriteLine(response, u"<input type=\"hidden\" name=\"noField-phrase\">");
    WriteLine(response, u"<input type=\"hidden\" name=\"noField-oneModifier\" value=\" |+\" />");
    for (const char16_t* name : {u"q", u"iq", u"userInput", u"packageXml", u"title"})
        WriteLine(response, StdString(u"<input type=\"hidden\" name=\"") + name + u"\" />");
    // The zone field is always present and only its value varies: empty for both home modes, 3B
    // for both library modes. The help link in WriteWordRows follows the same split.
    WriteLine(response, IsHome(mode) ? u"<input type=\"hidden\" name=\"zone\" value=\"\">"
                                                            : u"<input type=\"hidden\" name=\"zone\" value=\"3B\">");
    WriteLine(response, u"<input type=\"hidden\" name=\"bsType\" />");
}

// Writes the upper half of the form. The input for all words shares its cell with the submit
// button and is therefore written out on its own, while the two inputs without a button come from
// a small table of rows.
void WriteWordRows(HttpServletResponse& response, int mode) {
    const SysParam& param = Config::GetInstance()->GetSysParam();
    WriteLine(response, u"<tr>");
    WriteLine(response, u"<td bgcolor=\"#EBEDF4\" style=\"font-size:18px;\">");
    WriteLine(response, GetBundleText("msgph.advance.search") + u"</td>");
    Cells(response, kColorCell, 3);
    WriteLine(response, u"</tr>");
    WriteLine(response, u"<tr>");
    Cells(response, kColorCell, 4);
    WriteLine(response, u"</tr>");

    WriteLine(response, u"<tr>");
    WriteLine(response, u"<td class=\"kpg_color\" valign=\"top\">");
    WriteLine(response, GetBundleText("msgph.search.all") + u"</td>");
    WriteLine(response, u"<td class=\"kpg_color\" valign=\"top\">");
    WriteLine(response, WordInput(u"inputAll", u"noField-all") + u"&nbsp;");
    WriteLine(response, StdString(u"<input type=\"button\" value=\"") + Attr(GetBundleText("msgph.search.button")) +
                            u"\" id=\"commitBtn\" onclick=\"javascript:searchResult(this.form);\" "
                            u"style=\"height: 24px;padding:0 8px;\"/></td>");
    Cells(response, kColorCell, 2);
    WriteLine(response, u"</tr>");

    // The phrase is typed into noField-phrase-input, which is not the hidden noField-phrase of
    // WriteHiddenFields. The two are submitted as separate parameters, so the names must stay
    // different.
    const struct {
        const char* label;
        const char16_t* id;
        const char16_t* name;
    } rows[] = {{"msgph.search.exact", u"inputPhrase", u"noField-phrase-input"},
                {"msgph.search.one", u"inputOne", u"noField-one"}};
    for (const auto& row : rows) {
        WriteLine(response, u"<tr>");
        WriteLine(response, u"<td class=\"kpg_color\" valign=\"top\">");
        WriteLine(response, GetBundleText(row.label) + u"</td>");
        WriteLine(response, u"<td class=\"kpg_color\">");
        WriteLine(response, WordInput(row.id, row.name) + u"</td>");
        Cells(response, kColorCell, 2);
        WriteLine(response, u"</tr>");
    }

    // The mode decides both ends of the link: mode 0 gives newkpg.cgi with &zone=3B at the end,
    // mode 3 gives kpg.cgi without a zone. The last choice needs its parentheses because the
    // conditional operator binds more weakly than the plus signs before it.
    const StdString help = StdString(IsClassic(mode) ? u"kpg.cgi?lib=" : u"newkpg.cgi?lib=") + Escape(param.GetHelpLibId()) + u"&v=" +
                           Escape(param.GetHelpLibVersion()) + u"&homepage=" +
                           Attr(ConfigService::GetHelpTopicLinks(param.GetLanguage(), 0)) + u"&ui=1&fe=1" +
                           (IsHome(mode) ? u"" : u"&zone=3B");
    WriteLine(response, u"<tr>");
    Cells(response, kColorCell, 3);
    WriteLine(response, u"<td class=\"kpg_color\" align=\"right\">");
    WriteLine(response, StdString(u"<a href=\"") + help + u"\" target=\"_blank\">" +
                            GetBundleText("msgph.search.synax") + u"</a>");
    WriteLine(response, u"</td>");
    WriteLine(response, u"</tr>");
    WriteLine(response, u"<tr>");
    Cells(response, kEmptyCell, 4);
    WriteLine(response, u"</tr>");
}

// Writes the row that chooses where to search and the row that chooses which part of a document to
// match. The first holds no list of its own in the markup, only a script call that is given the
// options text.
void WriteScopeRows(HttpServletResponse& response, int mode) {
    WriteLine(response, u"<tr>");
    WriteLine(response, u"<td valign=\"top\">");
    WriteLine(response, GetBundleText("msgph.search.zone") + u"</td>");
    WriteLine(response, u"<td noWrap>");
    WriteLine(response, u"<div id=\"optionId\">");
    WriteLine(response, u"<script language=\"javascript\" type=\"text/javascript\">");
    // Runs while the browser parses this cell and reads the global options, which WriteVariables
    // has declared by then. Each mode pair has its own list function, although both get the same
    // arguments.
    WriteLine(response, IsHome(mode) ? u"createHomeAdvList(\"packageList\",options,\"\")"
                                                            : u"createLibAdvList(\"packageList\",options,\"\")");
    WriteLine(response, u"</script>");
    WriteLine(response, u"</div>");
    WriteLine(response, u"</td>");
    Cells(response, kEmptyCell, 2);
    WriteLine(response, u"</tr>");

    WriteLine(response, IsHome(mode) ? u"<tr style=\"line-height:2.2em;\">" : u"<tr>");
    WriteLine(response, u"<td valign=\"top\">");
    WriteLine(response, GetBundleText("msgph.keyword.in") + u"</td>");
    WriteLine(response, u"<td>");
    WriteLine(response, u"<select id=\"keywordSelect\" name=\"keywordSelect\" style=\"width:282px\">");
    WriteLine(response, u"<option value=\"All\" selected>");
    WriteLine(response, GetBundleText("msgph.anywhere.document") + u"</option>");
    WriteLine(response, u"<option value=\"title\">");
    WriteLine(response, GetBundleText("msgph.title.document") + u"</option>");
    WriteLine(response, u"</select>");
    WriteLine(response, u"</td>");
    Cells(response, kEmptyCell, 2);
    WriteLine(response, u"</tr>");
}

// Adds the second pair of buttons and closes all that Write opened, so a new container in Write
// needs its closing tag here as well.
void WriteEnd(HttpServletResponse& response) {
    WriteLine(response, u"<tr>");
    Cells(response, kEmptyCell, 4);
    WriteLine(response, u"</tr>");
    WriteLine(response, u"<tr>");
    WriteLine(response, kEmptyCell);
    WriteLine(response, u"<td>");
    WriteLine(response, StdString(u"<input type=\"button\" value=\"") + Attr(GetBundleText("msgph.search.button")) +
                            u"\" id=\"commitBtn2\" onclick=\"javascript:return searchResult(this.form);\" "
                            u"style=\"height: 24px;padding:0 8px;\" />");
    WriteLine(response, StdString(u"<input type=\"reset\" name=\"reset\" value=\"") +
                            Attr(GetBundleText("msgph.reset.button")) + u"\" style=\"height: 24px;padding:0 8px;\" />");
    WriteLine(response, u"</td>");
    Cells(response, kEmptyCell, 2);
    WriteLine(response, u"</tr>");
    WriteLine(response, u"<tr><td colspan=\"4\">&nbsp;");
    // After the last cell and row, the tags undo the openings of Write from the inside out: the
    // search table, its cell and row, the outer table, the home table div, the form, and the two
    // page divs. Changing the order would break the nesting.
    for (const char16_t* end : {u"</td>", u"</tr>", u"</table>", u"</td>", u"</tr>", u"</table>", u"</div>", u"</form>",
                                u"</div>", u"</div>"})
        WriteLine(response, end);
    // The script stands after the form because getElementById finds only elements already parsed;
    // inputAll comes from WriteWordRows.
    WriteLine(response, u"<script language=\"javascript\" type=\"text/javascript\">");
    WriteLine(response, u"document.getElementById(\"inputAll\").focus();");
    WriteLine(response, u"</script>");
    WriteLine(response, u"</body>");
    WriteLine(response, u"</html>");
}

}  // namespace

// Builds the scope list in three steps whose order matters: help libraries go in front, folders
// are added at the end, and only then is the entry for lib and v looked up, so that it can be any
// of them. With fromLibrary false, lib and v are ignored and the first and last steps are skipped.
std::vector<StdStringPairWithInt> NewAdvSearchPage::CollectScopes(bool fromLibrary, const StdString& lib,
                                                                  const StdString& v) {
    std::vector<LibraryDTOPtr> libraries = LibService::GetAdvSearchLibList();
    // Each help library is inserted at the very front, so they end up in reverse order: H1 and H2
    // ahead of A give H2, H1, A. A key that is not a help library leaves the list as it was.
    if (fromLibrary && LibraryHelpDTO::GetInstance()->FindByKey(MakeLibKey(lib, v)))
        for (const LibraryDTOPtr& help : LibraryHelpDTO::GetInstance()->SyncGetLibList())
            libraries.insert(libraries.begin(), help);
    std::vector<StdStringPairWithInt> scopes;
    // Null entries are dropped here, so the later steps can rely on each pair having come from a
    // real library or folder.
    for (const LibraryDTOPtr& library : libraries)
        if (library) scopes.push_back({library->GetLibId(), library->GetLibVersion(), 0});
    // A folder has no version, so its pair is the folder id and the marker text. The third member
    // is 0 for both kinds of entry.
    for (const VirtualFolderInfo& folder : GetVirtualFolderTable()->GetFolders())
        if (folder.indexState != 3) scopes.push_back({SysToWide(folder.tmId), kVirtualFolder, 0});
    if (fromLibrary) {
        auto first = std::find_if(scopes.begin(), scopes.end(), [&](const StdStringPairWithInt& s) {
            return s.first.EqualsIgnoreCase(lib) && s.second.EqualsIgnoreCase(v);
        });
        // Rotating moves the match to the front and shifts those before it back by one, keeping
        // their order: H2, H1, A with a match on H1 becomes H1, H2, A. Without a match the order
        // stays as it is.
        if (first != scopes.end()) std::rotate(scopes.begin(), first, first + 1);
    }
    return scopes;
}

// Turns the scopes into three texts whose entries correspond by position. For libraries A version
// 01 and B version 02, libIds becomes A&B and libVers 01&02, while options gains two names after
// the text it came with.
void NewAdvSearchPage::BuildScopeLists(const std::vector<StdStringPairWithInt>& scopes, StdString& options,
                                       StdString& libIds, StdString& libVers) {
    // The two id lists start afresh, but options is deliberately not cleared: the caller's first
    // text, which stands for all scopes, has to remain its first entry.
    libIds = StdString();
    libVers = StdString();
    for (const StdStringPairWithInt& scope : scopes) {
        StdString name;
        if (scope.second == kVirtualFolder) {
            name = SysToWide(VtlFldrService::GetFolderName(SysText(scope.first)));
            name.ReplaceAll(StdString(u"&"), StdString(u"\f"));
            // This step must precede the next one. A slash first becomes a backslash and then the
            // code for both, so a/b:c ends as a_kpg21b_kpg22c; in the other order slashes would be
            // left as backslashes.
            name.ReplaceAll(StdString(u"/"), StdString(u"\\"));
            name.ReplaceAll(StdString(u"\\"), StdString(u"_kpg21"));
            name.ReplaceAll(StdString(u":"), StdString(u"_kpg22"));
        } else {
            LibraryDTOPtr library =
                LibraryDataDTO::GetInstance()->GetLibraryByKey(MakeLibKey(scope.first, scope.second));
            // Skipping happens before any of the three appends, so an unknown library leaves no
            // gap and the positions still agree.
            if (!library) continue;
            name = library->GetLibName() + u"_" + library->GetProductVersion() + u"_" + library->GetLibVersion();
        }
        options.Append(StdString(u"|") + name);
        libIds.Append(StdString(u"&") + scope.first);
        libVers.Append(StdString(u"&") + scope.second);
    }
    // Each entry was added with a leading separator, so the first character is cut off. Lists that
    // stayed empty are left alone. options keeps its separators, as they follow the caller's first
    // text.
    if (!libIds.IsEmpty()) libIds = libIds.SubString(1);
    if (!libVers.IsEmpty()) libVers = libVers.SubString(1);
}

// Starts from the search paths rather than from the registry, so only libraries with a path are
// returned. A key found in neither the registry nor the help list is skipped, and the result holds
// no null pointers.
std::vector<LibraryDTOPtr> NewAdvSearchPage::SearchableLibraries() {
    std::vector<LibraryDTOPtr> libraries;
    // The map is fetched once before the loop, so all keys are looked up in the same state of the
    // registry.
    const LibraryDTOPtrMap registry = LibraryDataDTO::GetInstance()->SyncGetLibraryMap();
    for (const auto& entry : LibService::GetAllSearchPaths()) {
        auto it = registry.find(entry.first);
        LibraryDTOPtr library =
            it != registry.end() ? it->second : LibraryHelpDTO::GetInstance()->FindByKey(entry.first);
        if (library) libraries.push_back(library);
    }
    return libraries;
}

// Joins two sources: the display texts of the big types for the language, and the small types
// present in the searchable libraries, grouped by big type. Needs the sortMap global that
// WriteVariables declares, since every row's script adds to it.
void NewAdvSearchPage::WriteTypeRows(HttpServletResponse& response, const StdString& language,
                                     const TypeRowStyle& style) {
    const std::map<StdString, StdString> bigTypes = SearchDao::BigTypeDisplays(language);
    // Without big types there is nothing to show, so the costlier grouping over all libraries is
    // not started.
    if (bigTypes.empty()) return;
    const std::map<StdString, std::set<StdString>> smallTypes = SearchDao::GroupSmallTypes(SearchableLibraries());
    const char16_t* scriptOpen = u"<script type=\"text/javascript\" language=\"javascript\">";
    for (const auto& big : bigTypes) {
        auto set = smallTypes.find(big.first);
        // A big type for which no library holds small types gets neither a row nor an entry in
        // sortMap.
        if (set == smallTypes.end() || set->second.empty()) continue;
        WriteLine(response, u"<tr>");
        WriteLine(response, u"<td valign=\"top\">");
        WriteLine(response, style.escapeDisplay(big.second) + u":</td>");
        WriteLine(response, u"<td>");
        WriteLine(response, StdString(u"<select name=\"") + Attr(big.first) + u"\"");
        WriteLine(response, u"style=\"width:282px\">");
        WriteLine(response, u"<option value=\"All\" selected>");
        WriteLine(response, GetBundleText("msgph.all") + u"</option>");
        WriteLine(response, scriptOpen);
        // The two variables are globals reused by each row, so they are set again at the start of
        // every select and have to be stored in sortMap before the next row begins.
        WriteLine(response, u"var smallFieldType = \"All\";");
        WriteLine(response, StdString(u"var bigFieldType =\"") + Js(big.first) + u"\";");
        WriteLine(response, u"</script>");
        // The set yields each small type once, in key order, so the options are sorted by key and
        // not by the text shown. Each also extends the script's list: types a and b make it
        // All,a,b.
        for (const StdString& small : set->second) {
            WriteLine(response, scriptOpen);
            WriteLine(response, StdString(u"smallFieldType += \",\"+\"") + Js(small) + u"\";");
            WriteLine(response, u"</script>");
            WriteLine(response, StdString(u"<option value=\"") + Attr(small) + u"\">");
            StdString display =
                LibraryDataDTO::GetInstance()->GetSearchTypeDisplay(tagSearchType(language, big.first, small));
            // Only the visible text falls back to the key. With keyWhenNoDisplay false the option
            // is still written and keeps its value, but shows an empty text.
            if (display.IsEmpty() && style.keyWhenNoDisplay) display = small;
            WriteLine(response, style.escapeDisplay(display) + u"</option>");
        }
        WriteLine(response, scriptOpen);
        // Comes after the loop, when smallFieldType holds the complete list for this big type.
        WriteLine(response, u"sortMap.put(bigFieldType,smallFieldType);");
        WriteLine(response, u"</script>");
        WriteLine(response, u"</select>");
        WriteLine(response, u"</td>");
        Cells(response, kEmptyCell, 2);
        WriteLine(response, u"</tr>");
    }
}

// Writes the whole page for a scope list that Serve has found not to be empty. Every piece adds to
// the same response, so the calls below are also the order of the markup.
void NewAdvSearchPage::Write(HttpServletRequest& request, HttpServletResponse& response,
                             const std::vector<StdStringPairWithInt>& scopes, int mode) {
    // Lives until the method returns, so it covers building the lists as well as writing every
    // row.
    SearchIndexReadGuard guard;
    const StdString language = NewTypeSearchResultServlet::LanguageCode();
    const StdString lib = request.GetParameter(u"lib");
    const StdString v = request.GetParameter(u"v");
    // The text for all scopes is put in first because BuildScopeLists only appends to options. The
    // lists have to be ready before WriteHead and WriteVariables print them.
    StdString options = GetBundleText("msgph.all"), libIds, libVers;
    BuildScopeLists(scopes, options, libIds, libVers);

    WriteHead(request, response, libIds, libVers, mode);
    WriteVariables(response, mode, lib, v, options, language);
    // WriteVariables left the script open for the two classic modes, so each ends it here in its
    // own way. The new modes closed it already and only need the head element ended.
    if (mode == kModeClassicHome) {
        WriteLine(response, u"</script>");
    } else if (mode == kModeClassicLibrary) {
        WriteLine(response, u"if((window.parent.close3B != null) && (window.parent.close3B != undefined))");
        WriteLine(response, u"{");
        WriteLine(response, u"}</script>");
    } else {
        WriteLine(response, u"</head>");
    }
    WriteLine(response, u"<body>");
    WriteLine(response, u"<div id=\"kpg_page_outer\">");
    // Only the classic home form gets the common page header; the three other modes go straight to
    // the form.
    if (mode == kModeClassicHome) PageRender::WriteCommonHeader(request, response, u"Home");
    WriteLine(response, u"<div id=\"kpg_contentend\">");
    WriteLine(response, IsClassic(mode) ? u"<form name=\"advanceSearchForm\" method=\"post\">"
                                        : u"<form name=\"advanceSearchForm\" class=\"newadvform\" method=\"post\">");
    WriteHiddenFields(response, mode);
    WriteLine(response, u"<div id=\"kpg_home_table\">");
    WriteLine(response,
              u"<table width=\"700px\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" id=\"kpg_outer\">");
    WriteLine(response, u"<tr>");
    WriteLine(response, u"<td>");
    WriteLine(response,
              u"<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"4\" cellspacing=\"0\" "
              u"id=\"kpg_search_table\">");
    WriteWordRows(response, mode);
    WriteScopeRows(response, mode);
    // The classic form shows a type without a display text by its key.
    WriteTypeRows(response, language,
                  IsClassic(mode) ? TypeRowStyle{&EscapeHtmlAttribute, true} : TypeRowStyle{&HtmlEscapeFull, false});
    WriteEnd(response);
}

// Entry point for all four modes. The content type is set first, so that it applies to the error
// pages as well as to the form.
void NewAdvSearchPage::Serve(HttpServletRequest& request, HttpServletResponse& response, int mode) {
    response.SetContentType(u"text/html;charset=utf-8");
    const std::vector<StdStringPairWithInt> scopes =
        CollectScopes(!IsHome(mode), request.GetParameter(u"lib"), request.GetParameter(u"v"));
    // The classic forms report an empty list through LibNotExistServlet, which is given its
    // message and zone as request attributes, so these must be set before its DoGet. The new forms
    // use the error page of the result servlet below.
    if (scopes.empty() && IsClassic(mode)) {
        LibNotExistServlet error;
        request.SetAttribute(u"errorMsg",
                             NewTypeSearchResultServlet::StateMessage(NewTypeSearchResultServlet::kStateNothingToSearch));
        request.SetAttribute(u"zone", IsHome(mode) ? u"" : u"3B");
        error.DoGet(request, response);
        return;
    }
    if (scopes.empty()) {
        NewTypeSearchResultServlet::WriteErrorPage(request, response,
                                                   NewTypeSearchResultServlet::kStateNothingToSearch);
        return;
    }
    Write(request, response, scopes, mode);
}
