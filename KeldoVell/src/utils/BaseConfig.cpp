/*
 * Carries the shell's switches between the running program and an XML file. On the way out the
 * record and the start registration become attributes of the root element. On the way in the
 * attributes are turned into key=value lines for the store, and the record and the start
 * registration follow only once those lines are saved; the upgrade switch takes its own path
 * through the store. The overloads without a GlobalFun and a store hand the process-wide instances
 * to the ones that do the work.
 */
#include "KeldoVell/src/utils/BaseConfig.h"

#include <tinyxml.h>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

const char* const kBaseConfigTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><config></config>";

namespace {
const char* const kBaseConfigSource = "src/utils/BaseConfig.cpp";

std::string Flag(const StdString& value) {
    return SysText(value);
}

// A restored value; one that holds a line break is the empty value, so
// that it cannot add a line to the switches file.
StdString RestoredValue(const TiXmlElement* root, const char* name) {
    const StdString value = Jquery::GetAttrW(root, name);
    return value.Find(u'\r') >= 0 || value.Find(u'\n') >= 0 ? StdString() : value;
}
}  // namespace

std::string GetBaseConfigPath(const GlobalFun& global) {
    return HFile::ToSlashPath(global.GetExeDir()) + "userdata/baseconfig.xml";
}

std::string GetBaseConfigPath() {
    return GetBaseConfigPath(*GlobalFun::GetInstance());
}

bool WriteBaseConfig(std::string* path, const GlobalFun& global, ConfigHsDao& store) {
    // Cleared before anything can fail, so a caller that gets false also has an empty path and
    // cannot take up a stale one.
    path->clear();
    const std::string file = GetBaseConfigPath(global);
    Jquery xml;
    if (!xml.LoadOrCreate(file, kBaseConfigTemplate, true) || !xml.GetRootElement()) {
        Log::Write(Log::kWarning, kBaseConfigSource, __LINE__, "WriteBaseConfig: [%s] cannot be made", file.c_str());
        return false;
    }
    TiXmlElement* root = xml.GetRootElement();
    const ConfigHsDto& record = store.GetRecord();
    // This switch is asked from the start registration and not from the record, so it shows what
    // is registered now; the other switches below come from the record.
    Jquery::SetAttr(root, "bAutoStartUp", IsAutoStartEnabled(global) ? "1" : "0");
    Jquery::SetAttr(root, "bAutoOpenHomePage", Flag(record.GetOpenHomePage()));
    Jquery::SetAttr(root, "bAutoUpgrade", Flag(record.GetAutoUpgrade()));
    Jquery::SetAttr(root, "bAutoMsgTips", Flag(record.GetOpenMessageTip()));
    Jquery::SetAttr(root, "bAutoAD", Flag(record.GetPushAD()));
    Jquery::SetAttr(root, "bAutoLink", Flag(record.GetCreateLink()));
    Jquery::SetAttr(root, "bAutoQuicklunch", Flag(record.GetCreateQuickLaunch()));
    Jquery::SetAttrW(root, "version", global.GetText(u"tray.about.version.value"));
    // The save logs its own failure; the file left there holds the switches
    // of an earlier backup (or none), which must not go up as this one's.
    if (!xml.Save(file)) return false;
    *path = file;
    return true;
}

bool WriteBaseConfig(std::string* path) {
    return WriteBaseConfig(path, *GlobalFun::GetInstance(), *ConfigHsDao::GetInstance());
}

bool ReadBaseConfig(const std::string& folder, const GlobalFun& global, ConfigHsDao& store) {
    const std::string file = folder + "baseconfig.xml";
    if (!HFile::IsFileExist(file)) return true;
    // Bounded and parsed as it came: a download that does not parse is no
    // set of switches, and must not turn them all off.
    Jquery xml;
    // A file that loads but has no root element is refused like one that does not parse, because
    // the attributes below are read from the root.
    if (!xml.LoadFile(file, true) || !xml.GetRootElement()) {
        Log::Write(Log::kWarning, kBaseConfigSource, __LINE__, "ReadBaseConfig: [%s] cannot be read, nothing changed",
                   file.c_str());
        return false;
    }
    const TiXmlElement* root = xml.GetRootElement();
    // Every value is read before the first write. RestoredValue matters here because the values
    // are pasted into a text where a line feed separates the entries.
    const StdString autoStartUp = RestoredValue(root, "bAutoStartUp");
    const StdString openHomePage = RestoredValue(root, "bAutoOpenHomePage");
    const StdString autoUpgrade = RestoredValue(root, "bAutoUpgrade");
    const StdString messageTips = RestoredValue(root, "bAutoMsgTips");
    const StdString pushAD = RestoredValue(root, "bAutoAD");
    const StdString createLink = RestoredValue(root, "bAutoLink");
    const StdString quickLaunch = RestoredValue(root, "bAutoQuicklunch");

    // One key=value line for each switch, with no line feed after the last, for example
    // autostartdestop=1, then openmessagetip=0. The upgrade switch is not among them; it is saved
    // on its own below.
    StdString text(u"autostartdestop=");
    text.Append(autoStartUp)
        .Append(u"\nopenmessagetip=")
        .Append(messageTips)
        .Append(u"\npushAD=")
        .Append(pushAD)
        .Append(u"\nopenhomepage=")
        .Append(openHomePage)
        .Append(u"\ncreatelink=")
        .Append(createLink)
        .Append(u"\ncreatequicklunch=")
        .Append(quickLaunch);
    const bool saved = store.SaveBaseSetInfoFromHs(SysText(text));
    // The record changes only after a successful save, so the running shell does not hold switches
    // that the store failed to keep.
    if (saved) {
        ConfigHsDto& record = store.GetRecord();
        record.SetAutoStartDesktop(autoStartUp);
        record.SetOpenMessageTip(messageTips);
        record.SetPushAD(pushAD);
        record.SetOpenHomePage(openHomePage);
        record.SetCreateLink(createLink);
        record.SetCreateQuickLaunch(quickLaunch);
        if (!global.IsRunFromTempFolder()) ApplyAutoStart(autoStartUp, global);
        store.SetPushAD(pushAD);
    }
    // Only the exact text 1 switches upgrades on; an empty value or a text such as true gives 0.
    // This part also runs when the save above failed, and the return value speaks for that save
    // alone.
    const bool upgrade = autoUpgrade == u"1";
    store.SaveAutoUpgrade(upgrade);
    store.GetRecord().SetAutoUpgrade(upgrade ? u"1" : u"0");
    return saved;
}

bool ReadBaseConfig(const std::string& folder) {
    return ReadBaseConfig(folder, *GlobalFun::GetInstance(), *ConfigHsDao::GetInstance());
}
