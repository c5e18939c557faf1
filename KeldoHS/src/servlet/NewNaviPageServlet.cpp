#include "servlet/NewNaviPageServlet.h"

#include <map>

#include "httpd/HttpServletResponse.h"
#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "utils/HtmlEscape.h"

REGISTER_SERVLET(NewNaviPageServlet)

StdString NewNaviPageServlet::BuildLeftPane(const StdString& v, const StdString& libId, const StdString& escEscVersion,
                                            const StdString& treeHtml) const {
    return WriteLeftPane(v == u"virtualFolder", libId, escEscVersion, treeHtml);
}

StdString NewNaviPageServlet::BuildRightPane(HttpServletRequest& request, const StdString& ui, const StdString& v,
                                             const StdString& libId, const StdString& escEscVersion,
                                             const StdString& topicTotal) const {
    return WriteRightPane(request, ui, v == u"virtualFolder", libId, escEscVersion, topicTotal);
}

StdString NewNaviPageServlet::EscapeLibraryPath(const StdString& text) {
    return EscapeUrlHead(text);
}

LibraryDTOPtr NewNaviPageServlet::FindPreviousLibrary(const StdString& version, const StdString& libId,
                                                      const StdString& baseVersion) {
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    LibraryDTOPtr base = registry->SyncGetLibraryDtoPtrByIdVersion(libId, baseVersion);
    if (!base) return nullptr;
    std::vector<LibraryDTOPtr> patches = registry->SyncGetPatchList(base);
    if (patches.empty()) return nullptr;
    if (patches.size() == 1) return base;
    std::map<StdString, LibraryDTOPtr> byVersion;
    for (const LibraryDTOPtr& patch : patches) {
        StdString key = patch->GetLibVersion();
        key.ToLower();
        byVersion.emplace(key, patch);  // the first of a repeated key stays
    }
    StdString wanted = version;
    wanted.ToLower();
    LibraryDTOPtr previous = base;
    for (const auto& entry : byVersion) {
        if (entry.first == wanted) return previous;
        previous = entry.second;
    }
    return byVersion.rbegin()->second;
}

void NewNaviPageServlet::WriteLibraryValues(HttpServletResponse& response, const LibraryDTOPtr& lib) const {
    auto declare = [&response](const char16_t* name, const StdString* value) {
        response.Write(u"var ").Write(name);
        if (value) response.Write(u" = \"").Write(EscapeScriptString(*value)).Write(u"\"");
        response.Write(u";\n");
    };
    auto describe = [](const LibraryDTOPtr& l) {
        StdString text = l->GetLibName();
        text.Append(u" ").Append(l->GetProductVersion()).Append(u" ").Append(l->GetLibVersion());
        return text;
    };
    if (lib) {
        const StdString n1 = describe(lib), v1 = lib->GetLibVersion(), l1 = lib->GetLibId();
        declare(u"n1", &n1);
        declare(u"v1", &v1);
        declare(u"l1", &l1);
    } else {
        declare(u"n1", nullptr);
        declare(u"v1", nullptr);
        declare(u"l1", nullptr);
    }
    LibraryDTOPtr previous =
        lib ? FindPreviousLibrary(lib->GetLibVersion(), lib->GetLibId(), lib->GetBaseLibVersion()) : nullptr;
    if (previous) {
        const StdString docType(lib->GetLibLanguage() == u"en" && previous->GetLibLanguage() == u"en" ? u"ENDOC"
                                                                                                     : u"OTHERDOC");
        const StdString n2 = describe(previous), v2 = previous->GetLibVersion(), l2 = previous->GetLibId();
        declare(u"docType", &docType);
        declare(u"n2", &n2);
        declare(u"v2", &v2);
        declare(u"l2", &l2);
    } else {
        declare(u"n2", nullptr);
        declare(u"v2", nullptr);
        declare(u"l2", nullptr);
    }
}
