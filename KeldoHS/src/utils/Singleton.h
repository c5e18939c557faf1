// The one instance of a service class, reached through the class's own
// GetInstance. The first call creates it, also when two first calls meet;
// later calls get the same object and ignore their arguments.
//
// Lifetime: an instance lives to the end of the process and is never
// freed, because threads may still use it while the process exits. A
// class whose process is single-threaded by the time static objects are
// destroyed may be released then: its source file holds one static
// Singleton<T>::ReleaseAtExit object, whose place among the file's static
// objects fixes when the release runs.
//
//     Config* Config::GetInstance() { return Singleton<Config>::GetInstance(); }
//     static Singleton<Config>::ReleaseAtExit g_release;
//
// A class with a private constructor or destructor names Singleton<T> as
// its friend.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

template <class T>
class Singleton {
public:
    template <class... Args>
    static T* GetInstance(Args&&... args) {
        T* p = s_instance.load(std::memory_order_acquire);
        if (p) return p;
        std::lock_guard<std::mutex> g(s_createLock);
        p = s_instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new T(std::forward<Args>(args)...);
            s_instance.store(p, std::memory_order_release);
        }
        return p;
    }

    // The instance when it exists; never creates it.
    static T* Peek() { return s_instance.load(std::memory_order_acquire); }

    // Deletes the instance; the next GetInstance creates a new one. Only
    // where no other thread can use it: at exit, or between tests.
    static void Destroy() {
        T* p = s_instance.load(std::memory_order_acquire);
        if (!p) return;
        delete p;  // a call made while the destructor runs still finds it
        s_instance.store(nullptr, std::memory_order_release);
    }

    // Releases the instance once, when the static object goes at exit.
    // With a flag, only while the flag is true; the flag is cleared then
    // (a registry's archive may keep its instance alive this way).
    class ReleaseAtExit {
    public:
        constexpr ReleaseAtExit() = default;
        explicit constexpr ReleaseAtExit(bool* releasePending) : m_pReleasePending(releasePending) {}
        ReleaseAtExit(const ReleaseAtExit&) = delete;
        ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;
        ~ReleaseAtExit() {
            if (!Peek()) return;
            if (m_pReleasePending) {
                if (!*m_pReleasePending) return;
                *m_pReleasePending = false;
            }
            Destroy();
        }

    private:
        bool* m_pReleasePending = nullptr;
    };

private:
    static inline std::atomic<T*> s_instance{nullptr};
    static inline std::mutex s_createLock;
};
