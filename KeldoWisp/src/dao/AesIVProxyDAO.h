// KeldoWisp's proxy records, per user, in its application-data folder
// (Tavrel/keldowisp/userdata/keldowispproxydata4), in the same form as the
// shell's file (Tavrel/keldovell/userdata/proxyData_4), which the store
// reads when KeldoWisp has none of its own:
//
//   <config><allproxy><proxy proxytype="2" url="host" port="8080"
//       proxyuser="u" proxypwd="" onlinestate="1"/>...</allproxy></config>
//
// A record's password is never in the file ("proxypwd" is always empty):
// it is a secret of the desktop's secret store (plat::SecretStore, kind
// "proxy", named "address:port"; program "KeldoWisp" for KeldoWisp's own
// file, "KeldoVell" for the shell's). Without a reachable secret store no
// password is remembered and everything else works. The file is written
// whole under a temporary name and renamed, mode 0600; the shell's file and
// secrets are only read.
//
// Records in list order; the last record with online state 1 is the one in
// use. The store keeps no list between calls: each operation reads the
// file again when another process rewrote it. Every operation holds the
// store's lock for its whole run; any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "utils/HFile.h"
#include "utils/UserUtils.h"

class AesIVProxyDAO {
public:
    static constexpr const char* kWispProgram = "KeldoWisp";
    static constexpr const char* kVellProgram = "KeldoVell";
    static constexpr const char* kSecretKind = "proxy";

    // Binds the store to a data file whose passwords are the secrets of the
    // program; creates the file's folder when missing and reads the file.
    void Init(const std::string& dataFile, const std::string& secretProgram);
    std::string GetDataFilePath() const;
    // The records of the file, their passwords from the secret store; empty
    // when the file is missing or does not parse.
    std::vector<ProxyRecord> LoadRecords();
    // Writes the records (and their passwords); a record that left the list
    // loses its password. False when the file could not be written, or the
    // store is bound to the shell's file.
    bool SaveRecords(const std::vector<ProxyRecord>& records);
    // The record of the same address and port takes every value, else a new
    // one is appended with online state 1; the first record in use moves to
    // the end; saved.
    bool SaveProxyRecord(int type, const std::string& address, int port, const std::string& user,
                         const std::string& password, int onlineState);
    // Every record's online state 0, saved.
    bool ClearOnlineState();
    // True and the record when the last record is in use.
    bool GetOnlineRecord(ProxyRecord* record);
    // Deletes the data file and the passwords of its records (the stamp
    // check drops KeldoWisp's stored data so).
    bool DeleteDataFile();

    // The secret-store name of a record's password.
    static std::string SecretName(const std::string& address, int port);

private:
    bool ReadFileWhenChanged();
    std::string BuildXml(const std::vector<ProxyRecord>& records) const;

    mutable std::recursive_mutex m_lock;
    std::string m_path;
    std::string m_program;
    // The records of the file as last read (passwords empty), and the file
    // stamp they were read at.
    std::vector<ProxyRecord> m_read;
    HFile::FileStamp m_stamp;
    bool m_hasStamp = false;
};
