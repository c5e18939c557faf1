// The list of interfaces the server describes (copy-data record 13002): it
// keeps nothing yet.
#pragma once

#include <string>

class InterfaceManagerDao {
public:
    static InterfaceManagerDao* GetInstance();
    void AddInterface(const std::string&) {}
};
