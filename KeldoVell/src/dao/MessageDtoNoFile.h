// A copy-data record for the desktop window kept as it was received (code
// and every byte of its block), sent with the message type as wParam.
#pragma once

#include <cstdint>
#include <string>

#include "utils/task/Runnable.h"

class MessageDtoNoFile : public Runnable {
public:
    MessageDtoNoFile(uint64_t msgType, uint64_t code, const std::string& data)
        : m_nMsgType(msgType), m_nCode(code), m_strData(data) {}
    ~MessageDtoNoFile() override = default;
    void Run() override;

    uint64_t GetMsgType() const { return m_nMsgType; }
    uint64_t GetCode() const { return m_nCode; }
    const std::string& GetData() const { return m_strData; }

private:
    uint64_t m_nMsgType;
    uint64_t m_nCode;  // the copy-data code as received
    std::string m_strData;
};
