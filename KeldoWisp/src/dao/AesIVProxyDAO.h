// The user's proxy records, kept encrypted. A stand-in: no proxy record is
// read or kept yet.
#pragma once

#include <string>

class AesIVProxyDAO {
public:
    // Binds the store to its data and IV files.
    void Init(const std::string& dataFile, const std::string& ivFile) {
        m_dataFile = dataFile;
        m_ivFile = ivFile;
    }
    const std::string& GetDataFile() const { return m_dataFile; }

private:
    std::string m_dataFile;
    std::string m_ivFile;
};
