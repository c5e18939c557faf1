/*
 * Keeps a list of proxy records in an XML file and their passwords in the secret store, the two
 * joined by address and port. Init comes first, since it sets the path and the program name that
 * the other operations use. Loading goes through ReadFileWhenChanged, which parses only when the
 * file's stamp differs, and then fills the passwords into a copy of the cached list.
 * SaveProxyRecord and ClearOnlineState load that full list, edit it and hand it to SaveRecords,
 * which replaces the whole file.
 */
#include "KeldoWisp/src/dao/AesIVProxyDAO.h"

#include <tinyxml.h>

#include <cstdlib>

#include "platform/AtomicFile.h"
#include "platform/SecretStore.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"

namespace {

const char kProxyDaoSource[] = "dao/AesIVProxyDAO";
// BuildXml adds its records under allproxy and uses that element unchecked, so the template must
// keep it.
const char kProxyListTemplate[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><config><allproxy></allproxy></config>";

// Text without leading digits gives 0, and digits end at the first other character: "8080x" gives
// 8080.
int ProxyNumber(const std::string& text) {
    return static_cast<int>(strtol(text.c_str(), nullptr, 10));
}

plat::SecretKey ProxySecretKey(const std::string& program, const ProxyRecord& r) {
    return {program, AesIVProxyDAO::kSecretKind, AesIVProxyDAO::SecretName(r.strAddress, r.nPort)};
}

// Compares the same two values that SecretName uses, so records that differ only in type or user
// share one password.
bool SameProxy(const ProxyRecord& a, const ProxyRecord& b) {
    return a.strAddress == b.strAddress && a.nPort == b.nPort;
}

}  // namespace

// "host" and 8080 give "host:8080". Passwords already stored are found by this form, so changing
// it would lose them.
std::string AesIVProxyDAO::SecretName(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

void AesIVProxyDAO::Init(const std::string& dataFile, const std::string& secretProgram) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    HFile::CreateDirs(HFile::GetDirPart(dataFile));
    m_path = dataFile;
    m_program = secretProgram;
    // The cached list and stamp belong to the former path; without this reset an equal stamp could
    // pass for the new file's.
    m_read.clear();
    m_hasStamp = false;
    ReadFileWhenChanged();
}

std::string AesIVProxyDAO::GetDataFilePath() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_path;
}

// The caller holds m_lock. False means that the file is missing or does not parse, and m_read is
// then empty.
bool AesIVProxyDAO::ReadFileWhenChanged() {
    HFile::FileStamp stamp;
    if (!HFile::GetFileStamp(m_path, stamp)) {
        // No file: no records (a file deleted meanwhile holds none).
        m_read.clear();
        m_hasStamp = false;
        return false;
    }
    if (m_hasStamp && stamp == m_stamp) return true;
    Jquery xml;
    if (!xml.LoadFile(m_path, true)) {
        Log::Write(Log::kWarning, kProxyDaoSource, __LINE__, "the proxy data file [%s] does not parse", m_path.c_str());
        m_read.clear();
        return false;
    }
    std::vector<ProxyRecord> records;
    for (TiXmlElement* e : Jquery::Find(xml.GetRootElement(), "proxy")) {
        ProxyRecord r;
        r.nType = ProxyNumber(Jquery::GetAttr(e, "proxytype"));
        r.strAddress = Jquery::GetAttr(e, "url");
        r.nPort = ProxyNumber(Jquery::GetAttr(e, "port"));
        r.strUserName = Jquery::GetAttr(e, "proxyuser");
        // "proxypwd" is never taken: a password in a file is not trusted to
        // stay there, the secret store holds it.
        r.nOnlineState = ProxyNumber(Jquery::GetAttr(e, "onlinestate"));
        records.push_back(std::move(r));
    }
    m_read = std::move(records);
    // This stamp was taken before the parse, so a rewrite during the parse shows as a difference
    // at the next call and is read then.
    m_stamp = stamp;
    m_hasStamp = true;
    return true;
}

std::vector<ProxyRecord> AesIVProxyDAO::LoadRecords() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ReadFileWhenChanged();
    // Passwords go into this copy only, so m_read never holds them. A secret that is not found
    // leaves the password empty.
    std::vector<ProxyRecord> records = m_read;
    for (ProxyRecord& r : records) {
        std::string secret;
        if (plat::SecretStore::Lookup(ProxySecretKey(m_program, r), &secret) == plat::SecretStore::Found::kYes)
            r.strPassword = secret;
    }
    return records;
}

std::string AesIVProxyDAO::BuildXml(const std::vector<ProxyRecord>& records) const {
    TiXmlDocument doc;
    doc.Parse(kProxyListTemplate, nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* all = Jquery::FindFirst(&doc, "allproxy");
    for (const ProxyRecord& r : records) {
        TiXmlElement proxy("proxy");
        proxy.SetAttribute("proxytype", std::to_string(r.nType));
        proxy.SetAttribute("url", r.strAddress);
        proxy.SetAttribute("port", std::to_string(r.nPort));
        proxy.SetAttribute("proxyuser", r.strUserName);
        proxy.SetAttribute("proxypwd", "");
        proxy.SetAttribute("onlinestate", std::to_string(r.nOnlineState));
        // InsertEndChild stores a copy, so the local element may go out of scope.
        all->InsertEndChild(proxy);
    }
    TiXmlPrinter printer;
    // Printing starts at the root element, so the template's XML declaration is not in the text.
    doc.RootElement()->Accept(&printer);
    return printer.Str();
}

bool AesIVProxyDAO::SaveRecords(const std::vector<ProxyRecord>& records) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_program != kWispProgram) {
        Log::Write(Log::kWarning, kProxyDaoSource, __LINE__, "the shell's proxy data [%s] is only read", m_path.c_str());
        return false;
    }
    // Brings in what another process wrote, so the comparison below starts from the file's present
    // records.
    ReadFileWhenChanged();
    const std::vector<ProxyRecord> before = m_read;
    // The passwords first: a kill between the two leaves the old list with
    // every password it names.
    for (const ProxyRecord& r : records) {
        // An empty password deletes the stored one, so callers must pass records that carry the
        // passwords to be kept.
        if (!r.strPassword.empty())
            plat::SecretStore::Store(ProxySecretKey(m_program, r), "KeldoWisp proxy " + SecretName(r.strAddress, r.nPort),
                                     r.strPassword);
        else
            plat::SecretStore::Clear(ProxySecretKey(m_program, r));
    }
    HFile::CreateDirs(HFile::GetDirPart(m_path));
    if (!WriteFileAtomic(m_path, BuildXml(records), 0600)) {
        Log::Write(Log::kError, kProxyDaoSource, __LINE__, "write file error:[%s]", m_path.c_str());
        return false;
    }
    // Runs only after the write succeeded, because until then the old file still names these
    // records. With a:80 and b:81 before and only a:80 now, the secret of b:81 is cleared.
    for (const ProxyRecord& old : before) {
        bool kept = false;
        for (const ProxyRecord& r : records) kept = kept || SameProxy(old, r);
        if (!kept) plat::SecretStore::Clear(ProxySecretKey(m_program, old));
    }
    // The stamp is not taken: the next load reads the file as written.
    m_hasStamp = false;
    return true;
}

bool AesIVProxyDAO::SaveProxyRecord(int type, const std::string& address, int port, const std::string& user,
                                    const std::string& password, int onlineState) {
    // The lock is recursive, so LoadRecords and SaveRecords can take it again while the whole
    // read, edit and write stays one step for other threads.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<ProxyRecord> records = LoadRecords();
    bool found = false;
    for (ProxyRecord& r : records) {
        if (r.strAddress != address || r.nPort != port) continue;
        r.nType = type;
        r.strUserName = user;
        r.strPassword = password;
        r.nOnlineState = onlineState;
        found = true;
        break;
    }
    if (!found) {
        ProxyRecord r;
        r.nType = type;
        r.strAddress = address;
        r.nPort = port;
        r.strUserName = user;
        r.strPassword = password;
        r.nOnlineState = 1;
        records.push_back(r);
    }
    // States 0, 1, 0 for A, B, C give the order A, C, B, which puts B where GetOnlineRecord looks.
    // The record is copied before erase shifts the later ones down.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].nOnlineState != 1) continue;
        ProxyRecord inUse = records[i];
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
        records.push_back(inUse);
        break;
    }
    return SaveRecords(records);
}

bool AesIVProxyDAO::ClearOnlineState() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Loaded with passwords, because SaveRecords would clear the secret of a record without one.
    std::vector<ProxyRecord> records = LoadRecords();
    for (ProxyRecord& r : records) r.nOnlineState = 0;
    return SaveRecords(records);
}

bool AesIVProxyDAO::GetOnlineRecord(ProxyRecord* record) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<ProxyRecord> records = LoadRecords();
    // Only the last record counts; one with state 1 further up is not reported. A null record
    // pointer just asks whether there is one.
    if (records.empty() || records.back().nOnlineState != 1) return false;
    if (record) *record = records.back();
    return true;
}

bool AesIVProxyDAO::DeleteDataFile() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The secrets are named by the records, so the list must be current before it and the file go.
    ReadFileWhenChanged();
    if (m_program == kWispProgram)
        for (const ProxyRecord& r : m_read) plat::SecretStore::Clear(ProxySecretKey(m_program, r));
    m_read.clear();
    m_hasStamp = false;
    // A file that is already gone counts as success.
    return !HFile::IsPathExist(m_path) || HFileEx::DeletePath(m_path);
}
