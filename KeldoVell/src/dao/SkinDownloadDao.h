// The skins of the skin page and their archives: the engine's task number
// of each skin kept in userdata/skin_download.xml (so a download is found
// again after a restart), the downloads in the engine's module "skin", and
// the unpacking of a downloaded archive into its folder under skins/.
//
// An archive is data from the network: it is unpacked only when its
// SHA-256 equals the digest skins/skins.xml (installation data) gives for
// it, only into one plain folder name under skins/, through ZipFile's
// refusals and with the unpacked total bounded.
//
// Threads: the skin page's window thread and its worker, each on records
// of its own; the document is kept under a lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dto/SkinDto.h"

class GlobalFun;
class Jquery;
class SkinConfigDao;

class SkinDownloadDao {
public:
    static constexpr char kLogSource[] = "src/dao/SkinDownloadDao.cpp";
    static constexpr char kModuleName[] = "skin";
    // The file made when it is missing or damaged.
    static constexpr char kDefaultXml[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><skin_download><skin id=\"1000\" downloadid=\"0\" /><skin "
        "id=\"2000\" downloadid=\"0\" /><skin id=\"3000\" downloadid=\"0\" /><skin id=\"4000\" downloadid=\"0\" "
        "/><skin id=\"5000\" downloadid=\"0\" /></skin_download>";
    // The space an unpacking may take, in archive sizes.
    static constexpr uint64_t kUnpackFactor = 3;
    static constexpr size_t kMaxUrlBytes = 2000;
    static constexpr size_t kMaxTargetBytes = 250;

    // The shell's own.
    static SkinDownloadDao* GetInstance();
    // One over the program record and skin configuration given (tests).
    SkinDownloadDao(GlobalFun* global, SkinConfigDao* config);
    ~SkinDownloadDao();
    SkinDownloadDao(const SkinDownloadDao&) = delete;
    SkinDownloadDao& operator=(const SkinDownloadDao&) = delete;

    // skin_download.xml (made, or replaced when damaged) and the skins of
    // the shell's language with their task numbers.
    bool Load();
    std::vector<SkinDto> GetSkinList() const;
    // Neither the archive nor the skin's folder is there.
    bool NeedsDownload(const SkinDto& skin) const;
    bool IsSkinFolderMissing(const SkinDto& skin) const;
    // A task of the module "skin" for the skin's archive, its number kept
    // in the record and the file; started with one retry.
    bool StartDownload(SkinDto& skin);
    // The record from the engine's task: true while it waits or downloads.
    bool QueryDownload(SkinDto& skin);
    void PauseDownload(const SkinDto& skin);
    // The archive into its folder; false with the reason's text in
    // m_strMessage (and m_nState SkinDto::kFailed, the archive deleted, when
    // its digest is not the listed one).
    bool Unzip(SkinDto& skin);
    bool SaveDlXml();

    // The engine's module number (registered on first need).
    int GetModuleId();
    // The archive's path under skins/; empty when m_strZipName is no plain
    // file name.
    std::string ArchivePath(const SkinDto& skin) const;
    // <program folder>userdata/skin_download.xml.
    std::string DlXmlPath() const;

private:
    GlobalFun* Global() const;
    SkinConfigDao* Config() const;
    std::string Text(const char16_t* key) const;
    bool WriteDefaultXml(const std::string& path) const;
    // Unzip's steps after the archive was found; the key of a failure.
    const char16_t* UnzipChecked(SkinDto& skin, const std::string& archive);

    GlobalFun* m_pGlobal = nullptr;
    SkinConfigDao* m_pConfig = nullptr;
    mutable std::mutex m_lock;
    std::unique_ptr<Jquery> m_doc;
    int m_nModuleId = -1;
    std::vector<SkinDto> m_skins;
};
