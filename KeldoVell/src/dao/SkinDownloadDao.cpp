/*
 * Downloads the archives of the offered skins and unpacks them into the skins folder. Load joins
 * the skin list of SkinConfigDao with the download ids kept in an XML file; StartDownload makes or
 * reuses a task and records its id there, QueryDownload turns the task's state into the skin's,
 * and Unzip checks the archive and unpacks it. The document and the skin list are shared under one
 * lock that is not recursive. Load has to run before StartDownload, or there is no document to
 * record the id in.
 */
#include "KeldoVell/src/dao/SkinDownloadDao.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/FileDigest.h"
#include "platform/ZipFile.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kDlXmlName[] = "skin_download.xml";

std::string Narrow(const StdString& s) {
    return WideToUtf8(s);
}

}  // namespace

SkinDownloadDao* SkinDownloadDao::GetInstance() {
    static SkinDownloadDao* const instance = new SkinDownloadDao(nullptr, nullptr);
    return instance;
}

SkinDownloadDao::SkinDownloadDao(GlobalFun* global, SkinConfigDao* config) : m_pGlobal(global), m_pConfig(config) {}

SkinDownloadDao::~SkinDownloadDao() = default;

GlobalFun* SkinDownloadDao::Global() const {
    return m_pGlobal ? m_pGlobal : GlobalFun::GetInstance();
}

SkinConfigDao* SkinDownloadDao::Config() const {
    return m_pConfig ? m_pConfig : SkinConfigDao::GetInstance();
}

std::string SkinDownloadDao::Text(const char16_t* key) const {
    return SysText(Global()->GetText(StdString(key)));
}

std::string SkinDownloadDao::DlXmlPath() const {
    return Global()->GetExeDir() + "userdata/" + kDlXmlName;
}

// The folder is made first, since the write needs it on a fresh installation.
bool SkinDownloadDao::WriteDefaultXml(const std::string& path) const {
    HFile::CreateDirs(HFile::GetDirPart(path));
    return WriteFileAtomic(path, kDefaultXml);
}

bool SkinDownloadDao::Load() {
    const std::string path = DlXmlPath();
    if (!HFile::IsFileExist(path)) WriteDefaultXml(path);
    auto doc = std::make_unique<Jquery>();
    if (!doc->LoadFile(path, true)) {
        // A damaged list gives way to the default one.
        HFileEx::DeletePath(path);
        if (!WriteDefaultXml(path)) return false;
        doc = std::make_unique<Jquery>();
        // The result is not tested here; a document that still failed to load is caught by the
        // root test below.
        doc->LoadFile(path, true);
    }
    if (!doc->GetRootElement()) {
        // Deleting the file lets the next Load start again from the default one.
        HFileEx::DeletePath(path);
        return false;
    }
    std::vector<SkinDto> skins;
    // A skin list that cannot be loaded leaves the vector empty, and Load still succeeds, with no
    // skins to show.
    Config()->LoadSkinList(Global()->GetLanguage(), skins);
    for (const TiXmlElement* e = doc->GetRootElement()->FirstChildElement("skin"); e;
         e = e->NextSiblingElement("skin")) {
        // Joins the two files by id: an element with id 3 and downloadid 17 makes skin 3 follow
        // task 17. An empty downloadid parses as 0, which means no task.
        const int id = atoi(Jquery::GetAttr(e, "id").c_str());
        for (SkinDto& skin : skins) {
            if (skin.m_nId != id) continue;
            skin.m_ulDownloadId = strtoull(Jquery::GetAttr(e, "downloadid").c_str(), nullptr, 10);
            break;
        }
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_doc = std::move(doc);
    // A page opened again lists each skin once.
    m_skins = skins;
    return true;
}

// Hands out a copy, so changes a caller makes to its skins stay there. StartDownload carries the
// new download id back into the kept list.
std::vector<SkinDto> SkinDownloadDao::GetSkinList() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_skins;
}

std::string SkinDownloadDao::ArchivePath(const SkinDto& skin) const {
    const std::string name = Narrow(skin.m_strZipName);
    // The name comes from the list file. One with a folder part could lead out of the skins
    // folder, so it gives an empty path, which callers take as no archive.
    if (!HFile::IsPlainFileName(name)) return std::string();
    return Config()->GetSkinsFolder() + name;
}

bool SkinDownloadDao::NeedsDownload(const SkinDto& skin) const {
    const std::string archive = ArchivePath(skin);
    // An archive already on disk needs only Unzip, even when the skin's folder is missing.
    if (!archive.empty() && HFile::IsFileExist(archive)) return false;
    return IsSkinFolderMissing(skin);
}

bool SkinDownloadDao::IsSkinFolderMissing(const SkinDto& skin) const {
    const std::string path = Narrow(skin.m_strPath);
    // An empty path counts as missing; otherwise the program folder itself would pass as the
    // skin's folder.
    return path.empty() || !HFile::IsDirExist(Global()->GetExeDir() + path);
}

int SkinDownloadDao::GetModuleId() {
    // The lock is held across the registration, so two threads cannot both find -1 and register
    // the module twice.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nModuleId == -1) m_nModuleId = DownloadUtils::AddModule(kModuleName);
    return m_nModuleId;
}

bool SkinDownloadDao::StartDownload(SkinDto& skin) {
    // 1.
    DownloadTaskBlock block;
    const std::string folder = Config()->GetSkinsFolder();
    const int module = GetModuleId();
    // 2. A task kept for another address is dropped.
    DownloadUtils::InitBlock(block, module, skin.m_ulDownloadId);
    // Cut to the limit before it is compared and stored, so an overlong address is judged by the
    // same text the task was given.
    const std::string url = Narrow(skin.m_strSkinUrl).substr(0, kMaxUrlBytes);
    // QueryTask fills the block with the stored task. If task 17 was made for another address, it
    // is deleted and the block starts over with id 0; if the address is the same, id 17 is kept.
    if (skin.m_ulDownloadId && DownloadUtils::QueryTask(&block) &&
        DownloadUtils::BlockText(block.szUrlInUse, sizeof block.szUrlInUse) != url) {
        DownloadUtils::DeleteTask(&block);
        DownloadUtils::InitBlock(block, module, 0);
    } else {
        // Initialised again because the query has written into the block.
        DownloadUtils::InitBlock(block, module, skin.m_ulDownloadId);
    }
    // 3. The archive is saved under the name the list gives, which Unzip
    // looks for.
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, url);
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, folder);
    DownloadUtils::SetBlockText(block.szFileName, sizeof block.szFileName, Narrow(skin.m_strZipName));
    block.nFlag1 = 1;
    DownloadUtils::AddTask(&block);
    // AddTask leaves the task's id in the block; from here on it is the skin's download id.
    skin.m_ulDownloadId = static_cast<uint64_t>(block.llTaskId);
    // 4.
    {
        // The id goes into the document and the kept list under one lock. The block ends before
        // SaveDlXml, which locks the same mutex.
        std::lock_guard<std::mutex> g(m_lock);
        if (m_doc && m_doc->GetRootElement()) {
            const std::string id = std::to_string(skin.m_nId);
            for (TiXmlElement* e = m_doc->GetRootElement()->FirstChildElement("skin"); e;
                 e = e->NextSiblingElement("skin")) {
                if (Jquery::GetAttr(e, "id") != id) continue;
                Jquery::SetAttr(e, "downloadid", std::to_string(skin.m_ulDownloadId));
                break;
            }
            for (SkinDto& kept : m_skins)
                if (kept.m_nId == skin.m_nId) kept.m_ulDownloadId = skin.m_ulDownloadId;
        }
    }
    // Saved before the task starts, so the id is already on disk if the shell ends during the
    // download.
    SaveDlXml();
    // 5.
    DownloadUtils::SetErrRetryTimes(&block, 1);
    DownloadUtils::StartTask(&block);
    return true;
}

// True while the task is waiting or running, so a caller can go on polling. Without a task, or
// when the query fails, it returns false and leaves the skin unchanged; the other states return
// false with the skin's state updated.
bool SkinDownloadDao::QueryDownload(SkinDto& skin) {
    if (!skin.m_ulDownloadId) return false;
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, GetModuleId(), skin.m_ulDownloadId);
    if (!DownloadUtils::QueryTask(&block)) return false;
    switch (block.nState) {
        case 0: skin.m_nState = SkinDto::kWaiting; break;
        case 1:
            skin.m_nState = SkinDto::kDownloading;
            // The total can still be 0, which must not be divided by. Multiplying first keeps the
            // percentage in whole numbers: 300 of 1200 bytes gives 25.
            if (block.llTotalSize > 0)
                skin.SetProgress(static_cast<int>(block.llDownloadedSize * 100 / block.llTotalSize));
            break;
        case 2: skin.m_nState = SkinDto::kPaused; break;
        case 3: skin.m_nState = SkinDto::kCancelled; break;
        case 4:
            // A finished task does not prove that the file is still there, so the disk is asked.
            skin.m_nState = HFile::IsFileExist(DownloadUtils::SavedPath(block)) ? SkinDto::kPresent : SkinDto::kNotPresent;
            skin.SetProgress(100);
            break;
        case 5:
            skin.m_nState = SkinDto::kFailed;
            skin.m_strMessage = SysToWide(DownloadUtils::BlockText(block.szErrorText, sizeof block.szErrorText));
            skin.m_strTitle = Global()->GetText(StdString(u"DlgSkinSetting.err.download.failed"));
            break;
        default: skin.m_nState = SkinDto::kNotPresent; break;
    }
    return skin.m_nState == SkinDto::kWaiting || skin.m_nState == SkinDto::kDownloading;
}

void SkinDownloadDao::PauseDownload(const SkinDto& skin) {
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, GetModuleId(), skin.m_ulDownloadId);
    if (!DownloadUtils::PauseTask(&block)) Log::Write(Log::kInfo, kLogSource, __LINE__, "pause skin download fail");
}

bool SkinDownloadDao::SaveDlXml() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_doc || !m_doc->Save(DlXmlPath())) {
        Log::Write(Log::kError, kLogSource, __LINE__, "[SkinDownloadDao::SaveDlXml]:SaveFile Error");
        return false;
    }
    return true;
}

bool SkinDownloadDao::Unzip(SkinDto& skin) {
    // 1.
    const std::string archive = ArchivePath(skin);
    const char16_t* failure = nullptr;
    // The ".zip" ending is required because UnzipChecked cuts the last four characters off to name
    // the folder.
    if (archive.empty() || !HFile::IsFileExist(archive) || !StrEndsWithIgnoreCase(archive, ".zip"))
        failure = u"DlgSkinSetting.err.fileisnotexists";
    else
        failure = UnzipChecked(skin, archive);
    if (!failure) return true;
    // The failure is a text key, turned into the shell's language here; null stands for success.
    skin.m_strMessage = Global()->GetText(StdString(failure));
    return false;
}

const char16_t* SkinDownloadDao::UnzipChecked(SkinDto& skin, const std::string& archive) {
    const std::string skins = Global()->GetExeDir() + "skins/";
    // 2.
    if (!HFile::IsDirExist(skins)) {
        // A plain file named "skins" would keep the folder from being made. The trailing slashes
        // are removed so that the path can name such a file.
        std::string plain = skins;
        while (!plain.empty() && (plain.back() == '/' || plain.back() == '\\')) plain.pop_back();
        if (HFile::IsPathExist(plain) && !HFileEx::DeletePath(plain))
            Log::Write(Log::kError, kLogSource, __LINE__, "FileTaskDao: remove file is error!");
        // Decides the outcome: if the file above could not be removed, creating the folder is what
        // fails.
        if (!HFile::CreateDirs(skins)) return u"DlgSkinSetting.err.readonly";
    }
    // 3.
    const int64_t size = HFile::GetFileSize(archive);
    // Expected unpacked size, a fixed multiple of the archive's size. The same figure later limits
    // the unpacking, so the archive cannot write more than was checked for here.
    const uint64_t room = size > 0 ? static_cast<uint64_t>(size) * kUnpackFactor : 0;
    if (size < 0 || !HFile::HasFreeSpace(skins, room)) return u"DlgSkinSetting.err.noenoughspace";
    // 4.
    if (HFileEx::IsReadOnlyDir(skins)) return u"DlgSkinSetting.err.readonly";
    // The archive came from the network: only the one the installation
    // lists is unpacked.
    std::string digest;
    const std::string listed = Narrow(skin.m_strSha256);
    // Without a listed digest there is nothing to compare with, so the archive is refused too.
    // This has to come before the archive is opened.
    if (listed.empty() || !plat::DigestFile(archive, "SHA256", digest) ||
        !StrEqualsIgnoreCase(BytesToHex(digest), listed)) {
        Log::Write(Log::kError, kLogSource, __LINE__, "the skin archive [%s] is not the one listed, deleted",
                   archive.c_str());
        // With the archive gone, NeedsDownload no longer stops at it, and a skin without its
        // folder can be fetched again.
        HFileEx::DeletePath(archive);
        skin.m_nState = SkinDto::kFailed;
        skin.m_strTitle = Global()->GetText(StdString(u"DlgSkinSetting.err.download.failed"));
        return u"DlgSkinSetting.err.digest";
    }
    // 5.
    ZipFile zip;
    if (!zip.Open(archive)) {
        Log::Write(Log::kError, kLogSource, __LINE__, "Unzip file failed:begin open [%s]", archive.c_str());
        return u"DlgSkinSetting.upzip.err.open.failed";
    }
    // 6.
    std::string name = HFile::GetFileName(archive);
    // "blue.zip" becomes "blue" and unpacks into skins/blue/. A name of just ".zip" leaves
    // nothing, so the current time in milliseconds is used instead.
    name = name.substr(0, name.size() - 4);
    StrTrim(name);
    if (name.empty())
        name = std::to_string(MsSince1970());
    const std::string target = skins + name + "/";
    // 7. The folder is removed again when this unpacking made it.
    const char16_t* failure = nullptr;
    // Noted before the folder is made: a failure must not delete a folder that was there before
    // this call.
    const bool existed = HFile::IsDirExist(target);
    // Checked again because cutting the ending makes a new name: "...zip" leaves "..", which would
    // point at the program folder.
    if (!HFile::IsPlainFileName(name)) {
        failure = u"DlgSkinSetting.err.path.failed";
    } else {
        HFile::CreateDirs(target);
        // The checks from here on run after the folder was made, so a failure in them relies on
        // the removal below.
        if (!CanConvertToGbk(SysToWide(target))) {
            failure = u"DlgSkinSetting.err.not.recognize.char";
        } else if (!HFile::IsDirExist(target)) {
            failure = u"DlgSkinSetting.upzip.err.cannot.create.dir";
        } else if (target.size() > kMaxTargetBytes) {
            failure = u"DlgSkinSetting.err.path.failed";
        } else {
            // Bounded by the space checked for; a refused entry or the bound
            // fails the whole skin.
            zip.SetUnpackLimit(room);
            bool unpacked = false;
            // An exception counts as a failed unpacking, so the folder is still removed and the
            // archive closed.
            try {
                unpacked = zip.UnzipAll(target);
            } catch (const std::exception&) {
                Log::Write(Log::kError, kLogSource, __LINE__, "SkinConfigDao: unzip new Skin file throw error");
            }
            if (!unpacked) failure = u"DlgSkinSetting.err.unzipfailed";
        }
        if (failure && !existed) HFile::DeleteDir(target);
    }
    // 8.
    zip.Close();
    return failure;
}
