// A critical section (re-entrant by the same thread) and its scoped guard.
#pragma once

#include <mutex>

class HLock {
public:
    HLock() = default;
    HLock(const HLock&) = delete;
    HLock& operator=(const HLock&) = delete;

    // Calls nest: after two Locks by one thread, other threads get in only after its second
    // Unlock.
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    std::recursive_mutex& Native() { return m_mutex; }

private:
    std::recursive_mutex m_mutex;
};

class HAutoLock {
public:
    explicit HAutoLock(HLock& lock) : m_lock(lock) { m_lock.Lock(); }
    explicit HAutoLock(HLock* lock) : m_lock(*lock) { m_lock.Lock(); }
    ~HAutoLock() { m_lock.Unlock(); }
    HAutoLock(const HAutoLock&) = delete;
    HAutoLock& operator=(const HAutoLock&) = delete;

private:
    // The guard holds a reference, so the HLock must outlive it; the pointer form needs a non-null
    // lock.
    HLock& m_lock;
};
