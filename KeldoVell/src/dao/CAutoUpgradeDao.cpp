/*
 * Runs one update of the separate upgrade program, from reading the installed version to swapping
 * the executable. UpdateUpgradeProcess drives it: the local XML gives the version and seed
 * address, the fetched seed is parsed into m_pUpGradeSeedDto, and CheckVersion turns it into
 * m_pUpgradeInfo, which the later steps read and extend. UpdateUpgrade then goes through disk
 * space, download, checks, unpacking, backup and replacement, stopping at the first step that
 * fails. The steps pass their results through these members, so their order cannot be changed
 * freely. Callers see failures as log lines and, for the stages up to the version check, as
 * m_nOutcome.
 */
#include "KeldoVell/src/dao/CAutoUpgradeDao.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "KeldoVell/src/dto/UpGradeSeedDto.h"
#include "KeldoVell/src/dto/UpgradeInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/MD5.h"
#include "platform/PlatFile.h"
#include "platform/SignedFile.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kAutoUpgradeSource[] = "src/dao/CAutoUpgradeDao.cpp";
const char kProgramName[] = "Upgrade";
// Where the package keeps the new program, below its "files" folder.
const char kNewProgramEntry[] = "upgrade/Upgrade";
// Octal mode: read, write and execute for the owner, read and execute for the others. It is handed
// to the atomic write because the new program arrives there as plain bytes, without the mode of
// the unpacked file.
const unsigned int kProgramMode = 0755;

// A macro and not a function, so that __LINE__ gives the line of the call.
#define UPGRADE_LOG(level, ...) Log::Write(level, kAutoUpgradeSource, __LINE__, __VA_ARGS__)

// Looks at direct children of the root and gives null both for a document without a root and for a
// missing child, so callers that need to tell the two apart test the root first. The element
// belongs to the document and must not be used after it.
TiXmlElement* ChildOfRoot(TiXmlDocument& doc, const char* name) {
    TiXmlElement* root = doc.RootElement();
    return root ? root->FirstChildElement(name) : nullptr;
}

}  // namespace

CAutoUpgradeDao::CAutoUpgradeDao(bool forced, GlobalFun* global, Upgrade::Pause pause)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()), m_pause(std::move(pause)), m_bForced(forced) {
    // An empty pause is replaced here, once, so DownloadNewVersion can hand m_pause on without
    // testing it.
    if (!m_pause) m_pause = TaskDownload::Sleeping();
}

// Defined here and not in the header because the header just forward-declares the seed and upgrade
// types, and unique_ptr needs them complete to delete them.
CAutoUpgradeDao::~CAutoUpgradeDao() = default;

std::string CAutoUpgradeDao::UpgradeXmlPath() const {
    return m_pGlobal->GetExeDir() + "appearance/upgrade.xml";
}

bool CAutoUpgradeDao::IsTimeToRemind(int64_t now, int32_t lastTime, int32_t loop) {
    // With lastTime 1000 and loop 1, now 87399 gives 86399 and no reminder, while 87400 gives
    // 86400 and is due. A lastTime in the future makes the difference negative, which as an
    // unsigned number is huge, so a clock that was set back makes the reminder due instead of
    // silencing it.
    const uint64_t passed = static_cast<uint64_t>(now - static_cast<int64_t>(lastTime));
    // The product is formed in 64 bits, as a large loop times 86400 would overflow 32. Loop 0 is
    // due at every run; a negative loop turns into a huge unsigned number and so is practically
    // never reached.
    return passed >= static_cast<uint64_t>(static_cast<int64_t>(loop) * kSecondsPerDay);
}

std::string CAutoUpgradeDao::GetVersionFolderName(const StdString& version) {
    StdString name = version;
    // The percent sign must stay first. "1/2" becomes "1%2F2"; were "%" replaced after "/", the
    // new percent sign would be encoded again and give "1%252F2". Dots and control characters pass
    // through unchanged, which is why SeedXmlToDto tests for them separately.
    const char16_t* const replacements[][2] = {{u"%", u"%25"}, {u"\\", u"%5C"}, {u"/", u"%2F"}, {u":", u"%3A"},
                                               {u"*", u"%2A"}, {u"?", u"%3F"},  {u"\"", u"%22"}, {u"<", u"%3C"},
                                               {u">", u"%3E"}, {u"|", u"%7C"}};
    for (const auto& r : replacements) name.ReplaceAll(StdString(r[0]), StdString(r[1]));
    return WideToUtf8(name);
}

// The outcome starts as kCheckRunning and is changed just where the seed stage fails or no newer
// version is offered. A reminder that is not due, and a finished or failed UpdateUpgrade, all
// leave it at kCheckRunning, so that value does not tell whether the program was replaced.
void CAutoUpgradeDao::UpdateUpgradeProcess() {
    UPGRADE_LOG(Log::kInfo, "Upgrade: Start to update upgrade process");
    // 1.
    if (!GetUpgradeVersionInfo()) {
        UPGRADE_LOG(Log::kError, "Upgrade: GetUpgradeVersionInfo failed");
        m_nOutcome = kCheckSeedError;
        return;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: GetUpgradeVersionInfo successed");
    // 2.
    if (!m_bForced) {
        if (!IsTimeToRemind(static_cast<int64_t>(std::time(nullptr)), m_nLastTime, m_nLoop)) {
            UPGRADE_LOG(Log::kInfo, "Upgrade: needn't to remind");
            // Returns before any request is made: an unforced run within the reminder period costs
            // no more than reading the local XML.
            return;
        }
        UPGRADE_LOG(Log::kInfo, "Upgrade: time to remind");
    }
    // 3. The seed carries the package's digest: only over a checked channel.
    if (!IsHttpsAddress(m_strSeedUrl)) {
        UPGRADE_LOG(Log::kError, "Upgrade: the seed address is not https, nothing is fetched: [%s]",
                    m_strSeedUrl.c_str());
        m_nOutcome = kCheckSeedError;
        return;
    }
    std::string seed;
    if (!GetUpgradeSeed(m_strSeedUrl, seed)) {
        UPGRADE_LOG(Log::kError, "Upgrade: Get upgrade seed failed");
        m_nOutcome = kCheckSeedError;
        return;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: Get upgrade seed successed");
    // 4.
    if (!SeedXmlToDto(seed)) {
        UPGRADE_LOG(Log::kError, "Upgrade: Upgrade seed xml to dto failed");
        m_nOutcome = kCheckSeedError;
        return;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: Upgrade seed xml to dto successed");
    // 5.
    if (!CheckVersion()) {
        // Having no newer version is a normal end, so it gets its own outcome and not the seed
        // error.
        m_nOutcome = kCheckNoUpdate;
        return;
    }
    // 6.
    if (UpdateUpgrade())
        UPGRADE_LOG(Log::kInfo, "Upgrade: upgrade successfully");
    else
        UPGRADE_LOG(Log::kError, "Upgrade: update upgrade failed");
    // 7.
    UPGRADE_LOG(Log::kInfo, "Upgrade: update upgrade process exit");
}

// Reads everything into locals first and sets the members after the last check, so a file with a
// missing element or attribute leaves them as they were. The url, last_time and loop attributes
// are required; version is not.
bool CAutoUpgradeDao::GetUpgradeVersionInfo() {
    const std::string path = UpgradeXmlPath();
    const char* file = path.c_str();
    if (!HFile::IsFileExist(path)) {
        UPGRADE_LOG(Log::kError, "Upgrade: '%s' isn't exists.", file);
        return false;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot load '%s'.", file);
        return false;
    }
    if (!doc.RootElement()) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot find root in '%s'.", file);
        return false;
    }
    TiXmlElement* upgrade = ChildOfRoot(doc, "upgrade");
    if (!upgrade) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot find element 'upgrade' in '%s'.", file);
        return false;
    }
    const char* url = upgrade->Attribute("url");
    if (!url) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot find attribute 'url' in '%s'.", file);
        return false;
    }
    TiXmlElement* update = ChildOfRoot(doc, "update");
    if (!update) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot find element 'update' in '%s'.", file);
        return false;
    }
    const char* lastTime = update->Attribute("last_time");
    if (!lastTime) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannnot find attribute 'last_time' in '%s'.", file);
        return false;
    }
    const char* loop = update->Attribute("loop");
    if (!loop) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannnot find attribute 'loop' in '%s'.", file);
        return false;
    }
    const char* version = upgrade->Attribute("version");
    // A missing version becomes an empty one, which CheckVersion still compares and
    // BackupCurrentVersion leaves out of the archive's name.
    m_strLocalVersion = TrimmedCopy(Utf8ToStdString(version ? version : ""));
    m_strSeedUrl = WideToUtf8(TrimmedCopy(Utf8ToStdString(url)));
    // strtol gives 0 for text that does not start with a number. A last_time of 0 lies so far back
    // that an ordinary loop is due at once, and a loop of 0 is due at every run.
    m_nLastTime = static_cast<int32_t>(std::strtol(lastTime, nullptr, 10));
    m_nLoop = static_cast<int32_t>(std::strtol(loop, nullptr, 10));
    return true;
}

bool CAutoUpgradeDao::GetUpgradeSeed(const std::string& url, std::string& seed) {
    // The seed's address travels as a parameter value inside another request line, so it is
    // escaped first; otherwise an "&" in it would start a new parameter. The two line breaks at
    // the end close the request's empty header.
    const std::string request = "GET /getresource.cgi?module_name=upgrade&url=" +
                                SysText(EscapeText(SysToWide(url))) + " HTTP/1.0\r\n\r\n";
    SocketHandle s = kInvalidSocket;
    if (!m_pGlobal->SendRequestToHS(s, request)) {
        UPGRADE_LOG(Log::kError, "[CAutoUpgradeDao::GetUpgradeSeed]: Send request to HS is failed");
        return false;
    }
    if (!m_pGlobal->RecvFromHS(s, seed)) {
        UPGRADE_LOG(Log::kError, "[CAutoUpgradeDao::GetUpgradeSeed]: Receive data from HS is failed");
        return false;
    }
    return true;
}

bool CAutoUpgradeDao::SeedXmlToDto(const std::string& seed) {
    // A fresh object for each call, so no value of an earlier seed can remain. After a false
    // return it may hold a partly read or rejected seed, and the caller must stop there, as
    // UpdateUpgradeProcess does.
    m_pUpGradeSeedDto = std::make_unique<UpGradeSeedDto>();
    if (seed.empty() || !UpGradeSeedDto::Parse(seed, *m_pUpGradeSeedDto)) return false;
    // Its values become a file name, a folder name and a download.
    const UpGradeSeedDto& dto = *m_pUpGradeSeedDto;
    // DownloadNewVersion appends this name directly to the version folder and deletes whatever is
    // at that path, so a separator in it would reach files outside the folder.
    if (!HFile::IsPlainFileName(dto.m_strZipName)) {
        UPGRADE_LOG(Log::kError, "Upgrade: the seed's zip_name is no plain file name: [%s]", dto.m_strZipName.c_str());
        return false;
    }
    const std::string version = WideToUtf8(TrimmedCopy(dto.m_strVersion));
    // Tested in its encoded form, since that is what becomes the folder. "." and ".." survive the
    // encoding and would name the parent folders; an empty version would put the package directly
    // into the folder above. Control characters are looked for in the unencoded text.
    const std::string folder = GetVersionFolderName(TrimmedCopy(dto.m_strVersion));
    if (folder.empty() || folder == "." || folder == ".." || HasControlCharacter(version)) {
        UPGRADE_LOG(Log::kError, "Upgrade: the seed's version is no folder name: [%s]", folder.c_str());
        return false;
    }
    if (!IsHttpsAddress(dto.m_strUrl)) {
        UPGRADE_LOG(Log::kError, "Upgrade: the package address is not https, nothing is downloaded: [%s]",
                    dto.m_strUrl.c_str());
        return false;
    }
    return true;
}

// Creates m_pUpgradeInfo just for a newer version; every step of UpdateUpgrade after the disk
// check depends on it. Both versions are stored trimmed, so folder names, the archive's name and
// the text written back to upgrade.xml agree with what was compared.
bool CAutoUpgradeDao::CheckVersion() {
    const StdString seedVersion = TrimmedCopy(m_pUpGradeSeedDto->m_strVersion);
    const StdString localVersion = TrimmedCopy(m_strLocalVersion);
    UPGRADE_LOG(Log::kInfo, "Upgrade: seed version: [%s]; local version:[%s]", WideToUtf8(seedVersion).c_str(),
                WideToUtf8(localVersion).c_str());
    if (!GlobalFun::IsNewerVersion(seedVersion, localVersion)) {
        UPGRADE_LOG(Log::kInfo, "Upgrade: No upgrade of version!");
        return false;
    }
    m_pUpgradeInfo = std::make_unique<UpgradeInfo>();
    m_pUpgradeInfo->m_strName = m_pUpGradeSeedDto->m_strName;
    m_pUpgradeInfo->m_strNewVersion = seedVersion;
    m_pUpgradeInfo->m_strLocalVersion = localVersion;
    m_pUpgradeInfo->m_strDesc = m_pUpGradeSeedDto->m_strDesc;
    m_pUpgradeInfo->m_nLength = m_pUpGradeSeedDto->m_nLength;
    UPGRADE_LOG(Log::kInfo, "Upgrade: version upgrade info: name:[%s] new version:[%s] local version:[%s] new version length:[%d]",
                WideToUtf8(m_pUpgradeInfo->m_strName).c_str(), WideToUtf8(seedVersion).c_str(),
                WideToUtf8(localVersion).c_str(), static_cast<int>(m_pUpgradeInfo->m_nLength));
    return true;
}

// The order carries the guarantees: nothing is unpacked before the package has passed its checks,
// and nothing installed is touched before the backup is written. The steps before
// ReplaceUpgradeProgram write below old_version, so a failure there leaves the installed program
// and upgrade.xml as they were.
bool CAutoUpgradeDao::UpdateUpgrade() {
    if (!HasEnoughDiskSpace()) return false;
    if (!DownloadNewVersion()) return false;
    if (!CheckNewVersionFile()) return false;
    if (!UnzipNewVersionFile()) return false;
    if (!BackupCurrentVersion()) {
        UPGRADE_LOG(Log::kError, "Upgrade: backup failed");
        return false;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: backup successfully");
    return ReplaceUpgradeProgram();
}

bool CAutoUpgradeDao::HasEnoughDiskSpace() const {
    if (HFile::HasFreeSpace(m_pGlobal->GetExeDir(), kNeededSpace)) return true;
    UPGRADE_LOG(Log::kError, "Upgrade: have not enough disk space to download");
    return false;
}

bool CAutoUpgradeDao::DownloadNewVersion() {
    if (!m_pUpgradeInfo) {
        UPGRADE_LOG(Log::kError, "Upgrade: m_pUpgradeInfo is null!");
        return false;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: start to download new upgrade version file");
    // Encoded again from the stored version and not kept from SeedXmlToDto. Both start from the
    // same trimmed text, so the name is the one tested there.
    const std::string versionFolder = GetVersionFolderName(m_pUpgradeInfo->m_strNewVersion);
    if (versionFolder.empty()) {
        UPGRADE_LOG(Log::kError, "Upgrade: Get new version folder name failed");
        return false;
    }
    if (!m_pUpGradeSeedDto) {
        UPGRADE_LOG(Log::kError, "Upgrade: m_pUpGradeSeedDto is null!");
        return false;
    }
    // For the name "upgrade" and the version "1.2:3" this is old_version/upgrade/1.2%3A3/ below
    // the program folder.
    const std::string folder =
        m_pGlobal->GetExeDir() + "old_version/" + WideToUtf8(m_pUpgradeInfo->m_strName) + "/" + versionFolder + "/";
    if (!HFile::CreateDirs(folder)) {
        UPGRADE_LOG(Log::kError, "UpGrade:: cannot create dir '%s'", folder.c_str());
        return false;
    }
    // The download below is given the folder and the address but not this path.
    // CheckNewVersionFile looks for the package here, so a download stored under another name than
    // zip_name fails the size check.
    m_pUpgradeInfo->m_strFilePath = folder + m_pUpGradeSeedDto->m_strZipName;
    m_pUpgradeInfo->m_strFolder = folder;
    // A package of an earlier run is never taken for this run's download.
    HFileEx::DeletePath(m_pUpgradeInfo->m_strFilePath);
    if (!Upgrade::DownloadFile(*m_pGlobal, folder, m_pUpGradeSeedDto->m_strUrl, m_pause)) {
        UPGRADE_LOG(Log::kError, "UpGrade:: Downloadfile failed");
        return false;
    }
    UPGRADE_LOG(Log::kError, "UpGrade:: Downloadfile successed");
    return true;
}

// Goes from the cheapest test to the most telling one: the size finds a cut-off download without
// reading the file, the digest finds changed bytes, and the signature is tested last. Any mismatch
// ends the run before the archive is opened.
bool CAutoUpgradeDao::CheckNewVersionFile() {
    const std::string& file = m_pUpgradeInfo->m_strFilePath;
    const int64_t size = HFile::GetFileSize(file);
    if (size != m_pUpgradeInfo->m_nLength) {
        UPGRADE_LOG(Log::kError, "Upgrade: new version file size is error, expect is %llu, but actual is %llu",
                    static_cast<unsigned long long>(m_pUpgradeInfo->m_nLength), static_cast<unsigned long long>(size));
        return false;
    }
    std::string md5;
    MD5::GetFileMD5(file, md5);
    if (md5 != m_pUpGradeSeedDto->m_strMd5) {
        UPGRADE_LOG(Log::kError, "Upgrade: new version file md5 is error, expect is %s, but actual is %s",
                    m_pUpGradeSeedDto->m_strMd5.c_str(), md5.c_str());
        return false;
    }
    // The digest came with the seed; the signature shows who made the package.
    const plat::SignatureCheck signature =
        plat::VerifyInstallationSignature(m_pGlobal->GetExeDir(), file, m_pUpGradeSeedDto->m_strSignature);
    if (signature != plat::SignatureCheck::kValid) {
        UPGRADE_LOG(Log::kError, "Upgrade: new version file signature is error: %s", plat::SignatureCheckText(signature));
        return false;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: new version file is right");
    return true;
}

bool CAutoUpgradeDao::UnzipNewVersionFile() {
    ZipFile zip;
    if (!zip.Open(m_pUpgradeInfo->m_strFilePath)) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot open new version file");
        return false;
    }
    // Only this package's files: nothing left by an earlier run counts.
    const std::string files = m_pUpgradeInfo->m_strFolder + "files";
    HFileEx::DeletePath(files);
    // Must be set before UnzipAll. It is the same 20971520 bytes (20 MiB) that HasEnoughDiskSpace
    // asked for, so unpacking is held to the space the run was planned with.
    zip.SetUnpackLimit(kNeededSpace);
    bool ok = false;
    // An exception from the unpacking is turned into the same false as an ordinary failure, so the
    // archive is still closed below and the caller has one kind of error to handle.
    try {
        ok = zip.UnzipAll(files);
    } catch (const std::exception&) {
        ok = false;
    }
    zip.Close();
    if (!ok) {
        UPGRADE_LOG(Log::kError, "Upgrade: unzip new version file throw error");
        return false;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: unzip new version file successfully");
    return true;
}

bool CAutoUpgradeDao::BackupCurrentVersion() {
    const std::string exeDir = m_pGlobal->GetExeDir();
    const std::string folder = exeDir + "old_version/backup/";
    if (!HFile::IsDirExist(folder) && !HFile::CreateDirs(folder)) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot create dir '%s'", folder.c_str());
        return false;
    }
    // The local version is a seed's earlier version: made a file name too.
    std::string name = WideToUtf8(m_pUpgradeInfo->m_strName);
    // The name "upgrade" with local version "1.0" gives upgrade_1.0.zip; without a local version
    // it is just upgrade.zip. A second backup of the same version uses the same path.
    if (!m_pUpgradeInfo->m_strLocalVersion.IsEmpty())
        name += "_" + GetVersionFolderName(m_pUpgradeInfo->m_strLocalVersion);
    const std::string archive = folder + name + ".zip";
    ZipFile zip;
    if (!zip.Create(archive)) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot create zip file '%s'", archive.c_str());
        return false;
    }
    // The entries have the layout of a package, with the program at upgrade/Upgrade as in
    // kNewProgramEntry. As this runs before SetUpgradeVersion, the archived upgrade.xml still
    // names the old version beside the old program.
    const struct {
        const char* entry;
        std::string path;
    } parts[] = {{"upgrade/upgrade.xml", UpgradeXmlPath()}, {"upgrade/Upgrade", exeDir + kProgramName}};
    for (const auto& p : parts) {
        if (!zip.AddFile(p.entry, p.path)) {
            UPGRADE_LOG(Log::kError, "Upgrade: cannot add '%s' to '%s'", p.path.c_str(), archive.c_str());
            // A backup lacking one of the two files is of no use for going back, so the archive is
            // given up and the whole update stops.
            zip.Discard();
            return false;
        }
        UPGRADE_LOG(Log::kInfo, "Upgrade: backup file success. strFolder=[%s], strSubFile=[%s]", exeDir.c_str(),
                    p.entry);
    }
    // The result of closing counts as well: if the archive cannot be finished, the replacement
    // must not start.
    if (!zip.Close()) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot write zip file '%s'", archive.c_str());
        return false;
    }
    UPGRADE_LOG(Log::kInfo, "Upgrade: backup current version successfully");
    return true;
}

bool CAutoUpgradeDao::ReplaceUpgradeProgram() {
    const std::string source = m_pUpgradeInfo->m_strFolder + "files/" + kNewProgramEntry;
    const std::string target = m_pGlobal->GetExeDir() + kProgramName;
    const std::string xml = UpgradeXmlPath();
    // The version goes into upgrade.xml before the program is replaced, and each failure below
    // takes it back. If this first write fails, the program has not been touched and the method
    // simply stops.
    if (!SetUpgradeVersion(xml, true)) {
        UPGRADE_LOG(Log::kError, "Upgrade: update '%s' failed", xml.c_str());
        return false;
    }
    const bool exists = HFile::IsFileExist(source);
    if (exists) {
        // Beside the target and renamed over it: a running upgrade program
        // keeps its own file, and a crash leaves one whole program.
        std::string program;
        if (plat::ReadWholeFile(source, program) && WriteFileAtomic(target, program, kProgramMode)) return true;
    }
    // Saved before the rollback, whose file calls may change errno. It is logged just when the
    // source existed, as otherwise no copy was tried.
    const int error = errno;
    // Writes the old version text back, not the old file. If upgrade.xml had no version attribute,
    // it now has an empty one, which GetUpgradeVersionInfo reads the same way.
    if (!SetUpgradeVersion(xml, false)) UPGRADE_LOG(Log::kError, "Upgrade: rollback upgrade.xml fail!");
    if (exists)
        UPGRADE_LOG(Log::kError, "Upgrade: copy file from '%s' to '%s' failed. error code is '%d'", source.c_str(),
                    target.c_str(), error);
    else
        UPGRADE_LOG(Log::kError, "Upgrade: '%s' isn't exsits", source.c_str());
    return false;
}

// Loads the file anew and changes a single attribute, so the address, the reminder values and
// whatever else it holds are kept. newVersion selects the new text or, for the rollback, the local
// one.
bool CAutoUpgradeDao::SetUpgradeVersion(const std::string& file, bool newVersion) {
    if (!m_pUpgradeInfo) return false;
    // Done before loading, because a read-only file could be read but not saved at the end.
    HFile::SetWritable(file);
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, file, true)) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot load '%s'.", file.c_str());
        return false;
    }
    if (!doc.RootElement()) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot find root in '%s'.", file.c_str());
        return false;
    }
    TiXmlElement* upgrade = ChildOfRoot(doc, "upgrade");
    if (!upgrade) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot find element 'upgrade' in '%s'.", file.c_str());
        return false;
    }
    const StdString& version = newVersion ? m_pUpgradeInfo->m_strNewVersion : m_pUpgradeInfo->m_strLocalVersion;
    upgrade->SetAttribute("version", WideToUtf8(version).c_str());
    if (!Jquery::SaveFile(file, &doc)) {
        UPGRADE_LOG(Log::kError, "Upgrade: cannot save '%s'.", file.c_str());
        return false;
    }
    return true;
}
