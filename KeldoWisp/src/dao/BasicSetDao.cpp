/*
 * Moves the user's settings between the record in memory and the settings file. Load opens the
 * document, fills fresh parts from the attributes and puts them into m_record; Save opens the
 * document again, writes m_record into the elements it finds and stores it. Both go through
 * OpenSettingsFile, so both can create the file. The setters change m_record, and those for the
 * skin and the last path save at once, while the others wait for a call of Save.
 */
#include "KeldoWisp/src/dao/BasicSetDao.h"

#include <tinyxml.h>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kSettingsSource[] = "dao/BasicSetDao";

// The attribute when it is not empty, else the value kept.
void TakeAttrIfSet(const TiXmlElement* element, const char* name, std::string& value) {
    const std::string text = Jquery::GetAttr(element, name);
    if (!text.empty()) value = text;
}

// Shared by Load and Save, so a missing or unreadable file is handled the same way on both paths.
// The callers stop on false, before they touch the root element.
bool OpenSettingsFile(Jquery& xml, const std::string& path) {
    if (xml.LoadOrCreate(path, BasicSetDao::kInitialText, true, ".bad")) return true;
    Log::Write(Log::kError, kSettingsSource, __LINE__, "BasicSetFrame LoadFile Failed: '%s'.", path.c_str());
    return false;
}

}  // namespace

BasicSetDao* BasicSetDao::GetInstance() {
    static BasicSetDao store;
    return &store;
}

std::string BasicSetDao::GetFilePath() const {
    // The name is appended without a separator, so GetUserDataDir has to end with one.
    return GlobalResource::GetInstance()->GetUserDataDir() + kFileName;
}

bool BasicSetDao::Load() {
    Jquery xml;
    if (!OpenSettingsFile(xml, GetFilePath())) return false;
    TiXmlElement* root = xml.GetRootElement();

    BasicSetting basic;
    // Set before the file is looked at, because the file has no attribute for it. Save does not
    // write it either, so it is taken anew at each Load.
    basic.appointedFolder = SysText(GlobalResource::GetInstance()->GetDownloadDirectory());
    if (const TiXmlElement* e = Jquery::FindFirst(root, "basicsetting")) {
        // An empty attribute leaves the struct's default, so maxdowntasknum stays "5" until the
        // file holds a value.
        TakeAttrIfSet(e, "maxdowntasknum", basic.maxdowntasknum);
        TakeAttrIfSet(e, "lastcatalog", basic.lastcatalog);
        // The file is UTF-8, as the system's narrow text is.
        basic.lastpath = Jquery::GetAttr(e, "lastpath");
        // Taken as it stands, even when empty. For appointcatalog an empty text works like
        // "false", since GetDownloadDirectory compares with "true".
        basic.appointcatalog = Jquery::GetAttr(e, "appointcatalog");
        basic.isusectrlrate = Jquery::GetAttr(e, "isusectrlrate");
        basic.dlrate = Jquery::GetAttr(e, "dlrate");
        basic.showtipframe = Jquery::GetAttr(e, "showtipframe");
        // The direct read above has replaced the default, so it is put back here for an empty
        // attribute.
        if (basic.showtipframe.empty()) basic.showtipframe = "true";
    }
    // Assigned even when the element is missing, so the basic part then falls back to its
    // defaults. The message, proxy and skin parts differ: without their element they keep what the
    // record held.
    m_record.basic = basic;

    if (const TiXmlElement* e = Jquery::FindFirst(root, "msgsetting")) {
        MsgSetting msg;
        TakeAttrIfSet(e, "taskdownloadedshow", msg.taskdownloadedshow);
        TakeAttrIfSet(e, "taskdownfailedshow", msg.taskdownfailedshow);
        m_record.msg = msg;
    }
    if (const TiXmlElement* e = Jquery::FindFirst(root, "agencysetting")) {
        // Starts from a new struct, so a Load that finds this element also puts address, port,
        // user and password back to their defaults, the port to "80".
        AgencySetting agency;
        TakeAttrIfSet(e, "unuseproxy", agency.unuseproxy);
        TakeAttrIfSet(e, "useieproxy", agency.useieproxy);
        TakeAttrIfSet(e, "usecustomproxy", agency.usecustomproxy);
        m_record.agency = agency;
    }
    if (const TiXmlElement* e = Jquery::FindFirst(root, "keldowispothernode")) {
        const std::string skin = Jquery::GetAttr(e, "keldowispother_skin");
        if (!skin.empty()) m_record.skin = skin;
    }
    return true;
}

bool BasicSetDao::Save() {
    Jquery xml;
    const std::string path = GetFilePath();
    // When the file is missing it is created from kInitialText, which has the four elements looked
    // up below, so a first save finds a place for each part.
    if (!OpenSettingsFile(xml, path)) return false;
    TiXmlElement* root = xml.GetRootElement();
    // Elements that are missing are not made again.
    if (TiXmlElement* e = Jquery::FindFirst(root, "basicsetting")) {
        const BasicSetting& b = m_record.basic;
        Jquery::SetAttr(e, "maxdowntasknum", b.maxdowntasknum);
        Jquery::SetAttr(e, "lastcatalog", b.lastcatalog);
        Jquery::SetAttr(e, "lastpath", b.lastpath);
        Jquery::SetAttr(e, "appointcatalog", b.appointcatalog);
        Jquery::SetAttr(e, "isusectrlrate", b.isusectrlrate);
        Jquery::SetAttr(e, "dlrate", b.dlrate);
        Jquery::SetAttr(e, "showtipframe", b.showtipframe);
    }
    if (TiXmlElement* e = Jquery::FindFirst(root, "msgsetting")) {
        Jquery::SetAttr(e, "taskdownloadedshow", m_record.msg.taskdownloadedshow);
        Jquery::SetAttr(e, "taskdownfailedshow", m_record.msg.taskdownfailedshow);
    }
    if (TiXmlElement* e = Jquery::FindFirst(root, "agencysetting")) {
        Jquery::SetAttr(e, "unuseproxy", m_record.agency.unuseproxy);
        Jquery::SetAttr(e, "useieproxy", m_record.agency.useieproxy);
        Jquery::SetAttr(e, "usecustomproxy", m_record.agency.usecustomproxy);
    }
    if (TiXmlElement* e = Jquery::FindFirst(root, "keldowispothernode"))
        Jquery::SetAttr(e, "keldowispother_skin", m_record.skin);
    // SaveFile logs its own failure and leaves the old file whole; the
    // record stays in memory either way, and the caller learns whether the
    // settings are kept.
    return Jquery::SaveFile(path, xml.GetDocument());
}

void BasicSetDao::SetMsgSetting(const std::string& taskdownloadedshow, const std::string& taskdownfailedshow) {
    m_record.msg.taskdownloadedshow = taskdownloadedshow;
    m_record.msg.taskdownfailedshow = taskdownfailedshow;
}

bool BasicSetDao::SetOtherNodeSkin(const std::string& skin) {
    // Load ignores an empty skin, so one that was saved could not be read back.
    if (skin.empty()) return false;
    m_record.skin = skin;
    return Save();
}

void BasicSetDao::SetLastPath(const std::string& folder) {
    // The result of Save is not passed on; the folder counts for this run even when the file could
    // not be written.
    m_record.basic.lastpath = folder;
    Save();
}

std::string BasicSetDao::GetDownloadDirectory() const {
    const BasicSetting& b = m_record.basic;
    // With appointcatalog "false" and lastpath "/data/a/" the answer is "/data/a/"; with "true",
    // or with no last path, it is the appointed folder.
    if (b.appointcatalog == "true" || b.lastpath.empty())
        // Before the first load the download folder stands for it.
        return b.appointedFolder.empty() ? SysText(GlobalResource::GetInstance()->GetDownloadDirectory())
                                         : b.appointedFolder;
    return b.lastpath;
}
