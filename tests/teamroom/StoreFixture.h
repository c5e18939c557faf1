// The plug-in's stores in this process as the server drives them: an
// installation root with the store files a test writes, the download engine
// loaded as the server loads it (its module tasks kept below the root), the
// start sequence (start-up clean-up, files loaded, workers started) with the
// host check answering "KeldoHS", and a user online whose navigation file
// is read. Received group lists are written as the service sends them.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <string>

#include "TeamRoom/dao/DataXmlDao.h"
#include "TeamRoom/dao/GroupXmlDao.h"
#include "TeamRoom/dao/NaviXmlDao.h"
#include "TeamRoom/service/TeamRoomService.h"
#include "TeamRoom/utils/GlobalResource.h"
#include "TeamRoom/utils/HostProgram.h"
#include "TeamRoom/utils/PluginLife.h"
#include "support/BlockingTask.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/Jquery.h"
#include "utils/core/StringConvert.h"

namespace teamroom_test {

namespace fs = std::filesystem;

inline GroupXmlDao* Groups() {
    return GroupXmlDao::GetInstance();
}
inline DataXmlDao* Data() {
    return DataXmlDao::GetInstance();
}
inline NaviXmlDao* Navi() {
    return NaviXmlDao::GetInstance();
}

// A store file's text: root > oursupport > the elements given.
inline std::string StoreText(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><oursupport>" + elements + "</oursupport></root>";
}

// A text as an XML attribute value of the fixture files ("&" escaped).
inline std::string XmlValue(std::string text) {
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) text.insert(at + 1, "amp;");
    return text;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = dlopen((std::string(KELDO_BIN_DIR) + "/libDownload.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(engine_, nullptr) << dlerror();
        using InitEntry = bool (*)(const char*);
        init_ = reinterpret_cast<InitEntry>(dlsym(engine_, "InitDownload"));
        destroy_ = reinterpret_cast<void (*)()>(dlsym(engine_, "DestroyDownload"));
        ASSERT_TRUE(init_ && destroy_);
        ASSERT_TRUE(init_(root_.Path().c_str()));
        SetHostProgramPathForTest("/opt/keldo/KeldoHS");
        fs::create_directories(root_ / "userdata");
    }
    void TearDown() override {
        gate_.Open();
        if (started_) Release();
        SetHostProgramPathForTest("");
        if (destroy_) destroy_();
    }

    // The start sequence over the files written so far, then the user online.
    void Start(const std::string& user = "alice") {
        TeamRoomService::InitResource(SysToWide(root_.Slash()));
        Resource()->SetDownloadDirForTest(downloads_.Slash());
        started_ = true;
        GoOnline(user);
    }
    void GoOnline(const std::string& user) {
        Resource()->SetOnline(user);
        Data()->RestartMonitor();
        Navi()->Load();
    }
    void Release() {
        TeamRoomService::ReleaseResource();
        Resource()->SetOffline();
        Resource()->SetDownloadDirForTest("");
        started_ = false;
    }

    // Picture passes queued from now on wait until the test ends.
    void HoldPictures() { Groups()->GetWorkerList().AddTask(&gate_); }

    void WriteGroups(const std::string& apps) { WriteAll(root_ / "userdata/teamroomgroup.xml", StoreText(apps)); }
    void WriteTopics(const std::string& topics) { WriteAll(root_ / "userdata/teamroomdata.xml", StoreText(topics)); }
    void WriteNavi(const std::string& user, const std::string& apps) {
        fs::create_directories(root_ / ("userdata/" + user));
        WriteAll(root_ / ("userdata/" + user + "/teamroomnavi.xml"), StoreText(apps));
    }
    // A received group list as a file; its path.
    std::string Received(const std::string& apps) {
        std::string path = received_ / ("list" + std::to_string(++count_) + ".xml");
        WriteAll(path, StoreText(apps));
        return path;
    }
    std::string GroupFile() const { return ReadAll(root_ / "userdata/teamroomgroup.xml"); }
    std::string TopicFile() const { return ReadAll(root_ / "userdata/teamroomdata.xml"); }
    std::string NaviFile(const std::string& user = "alice") const {
        return ReadAll(root_ / ("userdata/" + user + "/teamroomnavi.xml"));
    }

    // One attribute of the first element the selector finds in a file.
    static std::string AttrIn(const std::string& file, const std::string& selector, const std::string& name) {
        Jquery xml;
        if (!xml.LoadFile(file, true)) return "(no file)";
        std::vector<TiXmlElement*> found = xml.Find(selector);
        if (found.empty()) return "(none)";
        const std::string* value = found[0]->Attribute(name);
        return value ? *value : "(absent)";
    }
    std::string GroupAttr(const std::string& selector, const std::string& name) const {
        return AttrIn(root_ / "userdata/teamroomgroup.xml", selector, name);
    }

    // A module task of the engine in the given module ("teamroom_icon" ...).
    int64_t EngineTask(int module, const std::string& url, const std::string& folder) {
        DownloadTaskBlock b;
        DownloadUtils::InitBlock(b, module, 0);
        DownloadUtils::SetBlockText(b.szUrl, sizeof b.szUrl, url);
        DownloadUtils::SetBlockText(b.szFolder, sizeof b.szFolder, folder);
        return DownloadUtils::AddTask(&b) ? b.llTaskId : 0;
    }
    bool EngineKnows(int module, int64_t id) {
        DownloadTaskBlock b;
        DownloadUtils::InitBlock(b, module, static_cast<uint64_t>(id));
        return DownloadUtils::QueryTask(&b);
    }

    LogCapture log_;
    TempDir root_, downloads_, received_;
    void* engine_ = nullptr;
    bool (*init_)(const char*) = nullptr;
    void (*destroy_)() = nullptr;
    bool started_ = false;
    int count_ = 0;
    BlockingTask gate_;
};

}  // namespace teamroom_test
