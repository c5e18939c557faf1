// The system configuration store. It reads no file yet: the configuration
// keeps its defaults, every switch on.
#pragma once

#include <string>

#include "KeldoVell/src/dto/ConfigHsDto.h"

class ConfigHsDao {
public:
    static ConfigHsDao* GetInstance();
    // Whether the file exists, loads as XML and has the root element
    // "config"; each failure is logged. In ConfigHsDaoFile.cpp, which the
    // settings library (KeldoHSDll) builds as well: it needs no window.
    static bool IsConfigFile(const std::string& path);

    void InitConfigData() {}
    const ConfigHsDto& GetConfig() const { return m_dto; }
    bool IsOpenMessageTip() const { return m_dto.openMessageTip == u"1"; }
    bool IsOpenHomePage() const { return m_dto.openHomePage == u"1"; }
    // The settings text KeldoHS hands over (copy-data 99).
    void SaveServerConfigText(const std::string&) {}

private:
    ConfigHsDto m_dto;
};
