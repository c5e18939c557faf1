// The word lists a package may carry (search and glossary recommendations,
// suggestion words) and its command and alarm list: unpacked into the
// library folder, then read into records.
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "libraries/dao/LibDao.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
// Each of these names serves twice: as the entry under resources/ in the package and as the file
// name in the library folder.
const char* const kSearchRecommend = "searchrecommend.xml";
const char* const kGlossaryRecommend = "glossaryrecommend.xml";
const char* const kSuggestExt = "suggestext.xml";
const char* const kInfo4tools = "Info4tools.xml";

// A missing attribute reads as empty text, so an incomplete element still yields a record, with
// that field empty.
StdString W(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? StdString(Utf8ToWString(v)) : StdString();
}

// One file of the package in the library folder; its path, or empty when
// the package does not yield it. replace: unpack again over a file that is
// already there.
std::string UnpackInto(ZipFile& zip, const std::string& folder, const char* name, bool replace) {
    // Folder and name are joined without a separator, so the folder has to end with one.
    const std::string path = folder + name;
    // The old copy goes before anything is unpacked. If the new package then fails to yield the
    // file, the result is empty instead of the path of a stale copy.
    if (replace) std::remove(path.c_str());
    // A file that is already there is enough: the package is not touched, so this works even when
    // it could not be opened.
    if (HFile::IsFileExist(path)) return path;
    try {
        // A package that did not open takes the same way out as a failed unpack: the catch below
        // turns both into an empty path.
        if (!zip.IsOpen()) throw ZipException("package not open");
        zip.UnzipFile(std::string("resources/") + name, path);
    } catch (const ZipException&) {
        return std::string();
    }
    return path;
}

// The callers here ignore the result and go on, because UnpackInto checks the package itself and
// may still find a file unpacked earlier. A failed opening is therefore only logged.
bool OpenPackage(ZipFile& zip, const LibraryDTO& lib, const char* failure) {
    if (zip.Open(lib.GetLibPath())) return true;
    LOG_ERROR("%s", failure);
    return false;
}

// The recommendation list of a file; exist() is turned on or off.
std::vector<tagRecommendPair> ReadRecommend(LibraryDTO& lib, const std::string& path,
                                            void (LibraryDTO::*setExist)(bool), const char* reader) {
    // The exist flag is switched off before the first check and on again only after the list was
    // read, so each early return leaves it off.
    std::vector<tagRecommendPair> pairs;
    (lib.*setExist)(false);
    // No file is an ordinary case and is not logged, unlike a file that does not load or lacks its
    // list.
    if (!HFile::IsFileExist(path)) return pairs;
    Jquery doc;
    if (!doc.LoadFile(path, false) || !doc.GetDocument() || !doc.GetDocument()->RootElement()) {
        LOG_ERROR(" LibDao::%s file open failed.", reader);
        return pairs;
    }
    TiXmlElement* recommends = Jquery::FindFirst(doc.GetDocument()->RootElement(), "recommends");
    if (!recommends) {
        LOG_ERROR(" LibDao::%s The recommends node is not find.", reader);
        return pairs;
    }
    // The tag of a child is not looked at: each child element gives one pair. A list without
    // children still counts as existing.
    for (const TiXmlElement* e = recommends->FirstChildElement(); e; e = e->NextSiblingElement())
        pairs.push_back({W(e, "keyword"), W(e, "file")});
    (lib.*setExist)(true);
    return pairs;
}

// The dot must come after the last slash, so a dot in a folder name is no extension: in
// "lib.xml/words" the dot is at 3 and the slash at 7, which gives false. The comparison is
// case-sensitive.
bool HasXmlExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.substr(dot + 1) == "xml";
}

// Two levels are read: the root's children give the class name, their children the words. This
// format brings no count, so it is set to 0.
bool ReadSuggestXml(const std::string& path, std::vector<tagSearchSuggestWordTimesPair>& words) {
    Jquery doc;
    if (!doc.LoadFile(path, false) || !doc.GetDocument() || !doc.GetDocument()->RootElement()) return false;
    for (const TiXmlElement* c = doc.GetDocument()->RootElement()->FirstChildElement(); c;
         c = c->NextSiblingElement()) {
        const StdString classify = W(c, "name");
        for (const TiXmlElement* w = c->FirstChildElement(); w; w = w->NextSiblingElement())
            words.push_back({classify, W(w, "desc"), W(w, "keyword"), 0});
    }
    return true;
}

// One word per line with its count after the last blank: "display ip 12" gives the word "display
// ip" and the count 12.
bool ReadSuggestText(const std::string& path, std::vector<tagSearchSuggestWordTimesPair>& words) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // getline takes off only the line feed, so a file with CRLF line ends would otherwise
        // leave a carriage return on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A UTF-8 byte order mark can stand only at the start of the file. Left in, it would
        // become part of the first word.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        const size_t blank = line.rfind(' ');
        // A line without a blank has no count and is skipped, which covers empty lines too.
        if (blank == std::string::npos) continue;
        // strtol gives 0 when no digits follow the blank, so "show all" is kept as the word "show"
        // with count 0.
        const long count = std::strtol(line.c_str() + blank + 1, nullptr, 10);
        words.push_back(
            {StdString(), StdString(), StdString(Utf8ToWString(line.substr(0, blank))), static_cast<int32_t>(count)});
    }
    return true;
}
}  // namespace

void LibDao::UnzipRecommend(const LibraryDTOPtr& lib, bool temporaryArea) {
    if (!lib) return;
    // Lowering the text keeps letter case in the package's build version out of the comparison.
    // For a build below the limit nothing is unpacked, and flags and paths stay as they were.
    StdString build = lib->GetBuildVersion();
    build.ToLower();
    if (build < StdString(kRecommendBuildVersion)) return;
    ZipFile zip;
    OpenPackage(zip, *lib, "LibDao::UnzipRecommend zipfile open failed.");
    const std::string folder = GetLibFolder(*lib, temporaryArea);
    const std::string search = UnpackInto(zip, folder, kSearchRecommend, temporaryArea);
    lib->SetSearchRecommendExist(!search.empty());
    lib->SetSearchRecommendPath(search);
    const std::string glossary = UnpackInto(zip, folder, kGlossaryRecommend, temporaryArea);
    lib->SetGlossaryRecommendExist(!glossary.empty());
    lib->SetGlossaryRecommendPath(glossary);
    zip.Close();
}

void LibDao::UnzipSearchSuggest(const LibraryDTOPtr& lib, bool temporaryArea) {
    UnzipOne(lib, temporaryArea, kSuggestExt, "LibDao::UnzipSearchSuggest zipfile open failed.",
             &LibraryDTO::SetSearchSuggestExist, &LibraryDTO::SetSearchSuggestFilePath);
}

void LibDao::UnzipCommandAlarm(const LibraryDTOPtr& lib, bool temporaryArea) {
    UnzipOne(lib, temporaryArea, kInfo4tools, "LibDao::UnzipRecommend zipfile open failed.",
             &LibraryDTO::SetCommandAndAlarmExist, &LibraryDTO::SetCommandAndAlarmPath);
}

void LibDao::UnzipOne(const LibraryDTOPtr& lib, bool temporaryArea, const char* name, const char* openFailure,
                      void (LibraryDTO::*setExist)(bool), void (LibraryDTO::*setPath)(const std::string&)) {
    if (!lib) return;
    ZipFile zip;
    OpenPackage(zip, *lib, openFailure);
    // One path drives both setters: an empty one switches the flag off and also clears the path
    // stored before.
    const std::string path = UnpackInto(zip, GetLibFolder(*lib, temporaryArea), name, temporaryArea);
    ((*lib).*setExist)(!path.empty());
    ((*lib).*setPath)(path);
    zip.Close();
}

std::vector<tagRecommendPair> LibDao::ReadSuggestRecommend(const LibraryDTOPtr& lib) {
    if (!lib) return {};
    // The path comes from the library object, where UnzipRecommend puts it, so unpacking has to
    // come before reading.
    return ReadRecommend(*lib, lib->GetSearchRecommendPath(), &LibraryDTO::SetSearchRecommendExist,
                         "ReadSuggestRecommend");
}

std::vector<tagRecommendPair> LibDao::ReadGlossaryRecommend(const LibraryDTOPtr& lib) {
    if (!lib) return {};
    return ReadRecommend(*lib, lib->GetGlossaryRecommendPath(), &LibraryDTO::SetGlossaryRecommendExist,
                         "ReadGlossaryRecommend");
}

std::vector<tagSearchSuggestWordTimesPair> LibDao::ReadSearchSuggest(const LibraryDTOPtr& lib) {
    std::vector<tagSearchSuggestWordTimesPair> words;
    if (!lib) return words;
    const std::string path = lib->GetSearchSuggestFilePath();
    lib->SetSearchSuggestExist(false);
    if (!HFile::IsFileExist(path)) return words;
    // The extension alone picks the reader; anything but "xml" is read as lines of text.
    if (!(HasXmlExtension(path) ? ReadSuggestXml(path, words) : ReadSuggestText(path, words))) {
        LOG_ERROR(" LibDao::ReadSearchSuggest suggestpath file open failed.");
        words.clear();
        return words;
    }
    lib->SetSearchSuggestExist(true);
    return words;
}

void LibDao::ReadCommandOrAlarm(const LibraryDTOPtr& lib, std::vector<tagCommandDTO>& commands,
                                std::vector<tagAlarmDTO>& alarms) {
    // Both lists are emptied before the first return, so a caller never keeps records of an
    // earlier library.
    commands.clear();
    alarms.clear();
    if (!lib) return;
    const std::string path = lib->CopyCommandAndAlarmPath();
    if (!HFile::IsFileExist(path)) {
        lib->SetCommandAndAlarmExist(false);
        return;
    }
    Jquery doc;
    if (!doc.LoadFile(path, true) || !doc.GetDocument() || !doc.GetDocument()->RootElement()) {
        LOG_ERROR(" LibDao::ReadCommandOrAlarm file open failed.");
        lib->SetCommandAndAlarmExist(false);
        return;
    }
    TiXmlElement* root = doc.GetDocument()->RootElement();
    // Either list may be absent; its vector then stays empty and the other one is still read.
    if (const TiXmlElement* list = Jquery::FindFirst(root, "commands")) {
        for (const TiXmlElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement())
            commands.push_back({W(e, "name"), W(e, "function"), W(e, "format"), W(e, "view"), W(e, "level"),
                                W(e, "funcmodule"), W(e, "dtdtype"), W(e, "location")});
    }
    if (const TiXmlElement* list = Jquery::FindFirst(root, "alarms")) {
        for (const TiXmlElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement())
            alarms.push_back({W(e, "name"), W(e, "id"), W(e, "description"), W(e, "severity"), W(e, "funcmodule"),
                              W(e, "location")});
    }
    // The sort is stable, so entries of the same name keep their order from the file.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const tagCommandDTO& a, const tagCommandDTO& b) { return a.cmdName < b.cmdName; });
    std::stable_sort(alarms.begin(), alarms.end(),
                     [](const tagAlarmDTO& a, const tagAlarmDTO& b) { return a.alarmName < b.alarmName; });
    // This method only ever switches the flag off; switching it on is left to UnzipCommandAlarm.
    // One filled list is enough to keep it.
    if (commands.empty() && alarms.empty()) lib->SetCommandAndAlarmExist(false);
}
