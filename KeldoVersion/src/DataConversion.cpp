/*
 * Prepares the existing installation for the new version's files, as the last work of the backup
 * phase. Run calls the steps one after another; each asks GlobalFun for the folders again and
 * keeps its documents and archive in locals, so this object holds no state between them. A step
 * that finds nothing to do returns early and the next one still runs. Paths are joined by plain
 * concatenation, so the install folder must come with its trailing slash.
 */
#include "KeldoVersion/src/DataConversion.h"

#include <tinyxml.h>

#include <exception>

#include "KeldoVersion/src/GlobalFun.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char* const kConversionSource = "src/DataConversion";

}  // namespace

DataConversion* DataConversion::GetInstance() {
    return Singleton<DataConversion>::GetInstance();
}

// Gives no result, so BackupPhase goes on to the update whatever the steps achieved. A stop
// request is not looked at between the steps.
void DataConversion::Run() {
    ConvertAccountData();
    UnzipXpdf();
    DeleteIcon();
    UpdateDesktopIcons();
    DeleteKeldoDesktop();
}

void DataConversion::ConvertAccountData() {
    const GlobalFun* global = GlobalFun::GetInstance();
    // For a software update the program folder is the package's: the new
    // version's library converts the data. The binding logs what is
    // missing; without the library the other calls do nothing.
    UserUtils::Init(global->GetProgramDir(), global->GetInstallDir());
    UserUtils::ConvertDataForUpgrade();
    UserUtils::Release();
}

void DataConversion::UnzipXpdf() {
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    // 1.
    HFileEx::DeletePath(install + "xpdf");
    // 2.
    const std::string archive = install + "xpdf.zip";
    ZipFile zip;
    // The old folder is deleted before this test, so without an archive the installation is left
    // with no xpdf folder.
    if (!zip.Open(archive)) {
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "xpdf.zip[path = %s] does not exist.", archive.c_str());
        return;
    }
    // 3. Entries that would leave the installation are refused by the
    // archive reader; what it unpacks is bounded by the free space.
    const uint64_t free = HFile::GetFreeBytes(install);
    // The comparison guards the subtraction, because free is unsigned. If the reserve were 100
    // bytes, 250 free would give a limit of 150, while 80 free would wrap round to a huge number;
    // 0 is passed instead.
    zip.SetUnpackLimit(free > HFile::kFreeSpaceReserve ? free - HFile::kFreeSpaceReserve : 0);
    try {
        if (!zip.UnzipAll(install))
            Log::Write(Log::kInfo, kConversionSource, __LINE__, "Unzip xpdf.zip[path = %s] fail,reason[%s]",
                       archive.c_str(), "entries refused or not written");
    } catch (const ZipException& e) {
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "Unzip xpdf.zip[path = %s] fail,reason[%s]",
                   archive.c_str(), e.what());
    } catch (...) {
        // An exception that left this method would end Run as well, and DeleteIcon and the steps
        // after it would be skipped.
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "Unzip xpdf.zip[path = %s] fail,unknow reason",
                   archive.c_str());
    }
    zip.Close();
}

void DataConversion::DeleteIcon() {
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    const std::string path = install + "plugins/toolstore/plugInConfig.xml";
    if (!HFile::IsFileExist(path))
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "DeleteIcon, file:[%s] isn't exist.", path.c_str());
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement()) return;
    const char* version = doc.RootElement()->Attribute("version");
    if (version && std::string(version) == kToolStoreReferenceVersion)
        HFileEx::DeletePath(install + "doc_root/toolstore/icon");
}

void DataConversion::UpdateDesktopIcons() {
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    // 1.
    Jquery system, user, recent;
    if (!system.LoadFile(install + "plugins/desktop/sysconfig/desktop_sysconfig.xml", false) ||
        !user.LoadFile(install + "userdata/desktop_config.xml", false))
        return;
    const bool recentLoaded = recent.LoadFile(install + "userdata/desktop_recently_used.xml", false);
    // 2.
    std::vector<TiXmlElement*> items = system.Find("catalog");
    // Catalogs and shortcuts go through the same loop. The pointers lead into the document that
    // system holds, so it must not be reloaded before the loop ends.
    for (TiXmlElement* shortcut : system.Find("shortcut")) items.push_back(shortcut);
    // 3.
    for (TiXmlElement* item : items) {
        const std::string icon = Jquery::GetAttr(item, "icon");
        if (icon.empty()) continue;
        const std::string id = Jquery::GetAttr(item, "id");
        Jquery mine = user.Select("#" + id);
        TiXmlElement* element = mine.GetRootElement();
        if (!element) continue;
        // Only an icon that is the tail of the system's icon is replaced, letter case aside. With
        // icons/App.png in the system file, a user's app.png becomes icons/App.png, while a user's
        // own mine.png does not match and stays.
        if (!StrEndsWithIgnoreCase(icon, Jquery::GetAttr(element, "icon"))) continue;
        Jquery::SetAttr(element, "icon", icon);
        if (!recentLoaded) continue;
        // Reached only after the user's item took the icon, so the recent list gets no icon that
        // the desktop item was refused.
        if (TiXmlElement* used = recent.Select("#" + id).GetRootElement()) Jquery::SetAttr(used, "icon", icon);
    }
    // 4. A file that did not load is not made.
    user.Save();
    if (recentLoaded) recent.Save();
}

void DataConversion::DeleteKeldoDesktop() {
    const std::string install = GlobalFun::GetInstance()->GetInstallDir();
    const std::string program = install + "plugins/keldodesktop/KeldoDesktop";
    const std::string config = install + "plugins/keldodesktop/plugInConfig.xml";
    // 1.
    for (const std::string& path : {program, config}) {
        if (!HFile::IsFileExist(path)) {
            Log::Write(Log::kInfo, kConversionSource, __LINE__, "DeleteKeldoDesktop, file:[%s] isn't exist.",
                       path.c_str());
            return;
        }
    }
    // 2.
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, config, true)) {
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "DeleteKeldoDesktop, load file:[%s] failed.",
                   config.c_str());
        return;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "DeleteKeldoDesktop, the root of file:[%s] is null.",
                   config.c_str());
        return;
    }
    const char* version = root->Attribute("version");
    if (!version) {
        Log::Write(Log::kInfo, kConversionSource, __LINE__, "DeleteKeldoDesktop, the version of file:[%s] is null.",
                   config.c_str());
        return;
    }
    // 3.
    if (std::string(version) >= kLargeDesktopReferenceVersion) return;
    // Only these two files are deleted, not the folder that holds them. A failed delete is logged
    // and the loop goes on to the other file.
    for (const std::string& path : {config, program}) {
        if (!HFileEx::DeletePath(path))
            Log::Write(Log::kInfo, kConversionSource, __LINE__, "DeleteKeldoDesktop, delete file [%s] failed.",
                       path.c_str());
    }
}
