// Registries, a library tree file, a server library list and the English
// bundle for the library tables, in a private root folder; every library a
// test registers leaves the registry again.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comparelibrary/service/CmpLibraryService.h"
#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "libraries/LibraryTestSupport.h"
#include "libraries/LibraryTreeFiles.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dao/ServerLibList.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "support/ComparePlugin.h"
#include "upgrade/dto/DownloadLibDTO.h"
#include "utils/HFile.h"
#include "utils/HtmlEscape.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

// Gives the library table tests a fixture over a private folder and over process-wide singletons.
// The members set up the folder and the configuration first; SetUp then empties the tree, the
// server list, the download states and the compare plug-in. Install registers a library and
// records it together with its version, and ClearLibraries walks both records to take it out
// again. TearDown needs those records because the registry outlives each test.
inline std::string U8(const StdString& s) {
    return WideToUtf8(s);
}

// The comparison plug-in laid out in the configured root, or taken away
// (and unloaded), as the compare links of the tables depend on it.
inline void SetComparePluginInstalled(bool installed) {
    // Unloading comes before either branch, so the file is not replaced or removed while the
    // plug-in is still loaded from it.
    CmpLibraryService::UnloadComparePlugin();
    const std::string root = Config::GetInstance()->GetRootPath();
    if (installed) {
        LayOutComparePlugin(root);
    } else {
        // The result is ignored, so a call with no plug-in file in place does no harm; SetUp
        // relies on this.
        std::remove((root + "plugins/feature/libPairlens.so").c_str());
    }
}

// The index-work counters of the configuration for one test.
class IndexStateScope {
public:
    // The old values are read before the new ones are set, and the destructor puts them back, so
    // nested scopes unwind correctly.
    IndexStateScope(bool done, int total, int left) {
        Config* c = Config::GetInstance();
        m_done = c->IsIndexInitDone();
        m_total = c->GetInitIndexTotal();
        m_left = c->GetInitIndexLeft();
        c->SetIndexInitDone(done);
        c->SetInitIndexTotal(total);
        c->SetInitIndexLeft(left);
    }
    ~IndexStateScope() {
        Config* c = Config::GetInstance();
        c->SetIndexInitDone(m_done);
        c->SetInitIndexTotal(m_total);
        c->SetInitIndexLeft(m_left);
    }

private:
    bool m_done;
    int m_total, m_left;
};

// One item of userdata/serverliblist.xml.
struct ServerItem {
    std::string libid, libversion, libname, downloadurl, browseurl, productversion, downloadstatus, strpath, date,
        producttype;

    // Each attribute brings its own leading space, so a libid of GW becomes  libid="GW" and the
    // parts join without separators. Empty fields are still written, as empty attributes.
    std::string Xml() const {
        auto a = [](const char* name, const std::string& v) {
            return std::string(" ") + name + "=\"" + U8(EscapeHtmlAttribute(StdString(Utf8ToWString(v)))) + "\"";
        };
        return "<item" + a("libid", libid) + a("libversion", libversion) + a("libname", libname) +
               a("downloadurl", downloadurl) + a("browseurl", browseurl) + a("productversion", productversion) +
               a("downloadstatus", downloadstatus) + a("strpath", strpath) + a("date", date) +
               a("producttype", producttype) + "/>";
    }
};

class LibraryTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetComparePluginInstalled(false);
        LoadServerList({});
        WriteTree("");
        DownloadLibDTO::GetInstance()->ClearForTest();
        ClearDownloadStates();
    }
    void TearDown() override {
        // This body runs before the members are destroyed, so the cleanup still sees the private
        // root as configured.
        ClearLibraries();
        SetComparePluginInstalled(false);
        LoadServerList({});
        ClearDownloadStates();
    }

    // Back to no library, an empty tree and server list, no compare plug-in.
    void Reset() {
        ClearLibraries();
        LoadServerList({});
        WriteTree("");
        SetComparePluginInstalled(false);
        std::remove(LibTreeProperty::GetPropertyFilePath().c_str());
    }
    void ClearLibraries() {
        // Index i pairs a library with its installed version, so both lists must have equal
        // length; tests should add entries through Install.
        for (size_t i = 0; i < registered.size(); ++i) {
            // An entry is null when registration failed in Install.
            if (!registered[i]) continue;
            // A test may have changed the version under the key.
            registered[i]->SetLibVersion(m_versions[i]);
            reg->SyncEraseBaseLib(registered[i]);
            reg->SyncEraseLibrary(*registered[i]);
        }
        registered.clear();
        m_versions.clear();
    }

    // Registers a read base library (no "new" mark).
    LibraryDTOPtr Install(const StdString& id, const StdString& version, const StdString& name,
                          const StdString& productType, const StdString& productVersion,
                          const StdString& issueDate = u"2012-01-01", const StdString& customer = StdString()) {
        // For id GW the path is libs/GW.kpg under the private root, the same folder that pages is
        // given.
        LibraryDTO lib = MakeLib(id, version, u"0", dir.Slash() + "libs/" + U8(id) + ".kpg");
        lib.SetLibName(name);
        lib.SetProductType(productType);
        lib.SetProductVersion(productVersion);
        lib.SetIssueDate(issueDate);
        lib.SetCustomerName(customer);
        lib.SetHomePage("resources/index.html");
        lib.SetVisible(true);
        LibraryDTOPtr p = RegisterBaseLibrary(lib);
        // A failed expectation does not stop the method, so a null pointer is still recorded and
        // returned.
        EXPECT_TRUE(p);
        registered.push_back(p);
        m_versions.push_back(version);
        SetMarks(id, version, false, false);
        return p;
    }
    static void SetMarks(const StdString& id, const StdString& version, bool isNew, bool upgrade) {
        LibTreeProperty marks(id, version);
        marks.SetIsNew(isNew ? u"1" : u"0");
        marks.SetIsUpgradePush(upgrade ? u"1" : u"0");
        LibTreeProperty::GetInstance()->WriteToFile({marks});
    }
    static void WriteTree(const std::string& inner) { WriteLibTreeFile(inner); }
    static void LoadServerList(const std::vector<ServerItem>& items) {
        std::string xml;
        for (const ServerItem& item : items) xml += item.Xml();
        WriteServerLibList(xml);
    }
    static void ClearDownloadStates() {
        LibraryDataDTO* r = LibraryDataDTO::GetInstance();
        // Statuses are set to 0 by id and version first; the removal of finished entries follows
        // the loop because it depends on that change.
        for (const tagLibDownloadStatus& s : r->GetLibDownloadStatusList())
            r->SetLibDownloadStatus(s.strLibId, s.strLibVersion, 0);
        r->RemoveFinishedDownloadStatus();
    }

    // dir must stay the first member: config and pages are initialised from its path, and reverse
    // destruction keeps it until both are gone.
    TempDir dir;
    ConfigScope config{dir.Slash()};
    LibraryTablesScope pages{dir.Slash() + "libs/"};
    LogCapture log;
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    std::vector<LibraryDTOPtr> registered;

private:
    // Versions as passed to Install, kept apart because a test can change the one in the library
    // object.
    std::vector<StdString> m_versions;
};
