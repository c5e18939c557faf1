// The message manager's mark of a login in this process: 0 until the login
// dialog's worker sets it to 1 after a successful login. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

class MsgLoginMarker {
public:
    static MsgLoginMarker* GetInstance();

    uint8_t Get() const { return m_value.load(); }
    void Set(uint8_t value) { m_value = value; }

private:
    std::atomic<uint8_t> m_value{0};
};
