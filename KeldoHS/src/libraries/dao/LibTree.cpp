#include "libraries/dao/LibTree.h"

#include "httpd/Config.h"
#include "utils/HFile.h"

// Provisional bodies: the operations are being filled in.
std::string LibTree::GetFilePath() {
    std::string dir = Config::GetInstance()->GetRootPath() + "appearance/";
    if (!HFile::IsDirExist(dir)) HFile::MakeDir(dir);
    return dir + "LibTree.xml";
}

HLock& LibTree::Lock() {
    static HLock lock;
    return lock;
}

StdString LibTree::CreateFolder(const StdString&, const StdString&) {
    return u"error";
}
StdString LibTree::RenameFolder(const StdString&, const StdString&) {
    return StdString();
}
StdString LibTree::DeleteFolder(const StdString&) {
    return StdString();
}
bool LibTree::SetFolderStatus(const StdString&, bool) {
    return false;
}
StdString LibTree::MoveToFolder(const StdString&, const StdString&, const StdString&) {
    return StdString();
}
StdString LibTree::RenameVirtualItem(const StdString&, const StdString&) {
    return StdString();
}
bool LibTree::ReplaceItem(const StdString&, const StdString&, const StdString&, const StdString&) {
    return false;
}
bool LibTree::DeleteItem(const std::string&, const std::string&) {
    return true;
}
void LibTree::RemoveLibItems(const StdString&, const StdString&) {}
bool LibTree::GetLibsInFolder(const StdString&, std::vector<LibIdVersion>&) {
    return false;
}
bool LibTree::SaveTreeRows(const StdString&) {
    return false;
}
bool LibTree::SaveVirtualFolderRows(const StdString&) {
    return false;
}
TiXmlElement* LibTree::LoadSyncedTree(TiXmlDocument&, const StdString&, bool) {
    return nullptr;
}
std::vector<LibTreeRow> LibTree::ParseRows(const StdString&) {
    return {};
}
