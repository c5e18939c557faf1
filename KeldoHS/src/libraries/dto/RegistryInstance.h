// The one instance of a registry: created on first use, destroyed at exit
// while the registry's bDelete flag is set (an archive may clear it). Each
// registry's source file holds one static RegistryInstance as its releaser.
#pragma once

#include <mutex>

template <class T>
class RegistryInstance {
public:
    RegistryInstance() = default;
    RegistryInstance(const RegistryInstance&) = delete;
    RegistryInstance& operator=(const RegistryInstance&) = delete;
    ~RegistryInstance() {
        if (T::bDelete && Ptr()) {
            T::bDelete = false;
            delete Ptr();
            Ptr() = nullptr;
        }
    }

    static T* Get() {
        std::call_once(Once(), [] { Ptr() = new T(); });
        return Ptr();
    }

private:
    static T*& Ptr() {
        static T* instance = nullptr;
        return instance;
    }
    static std::once_flag& Once() {
        static std::once_flag once;
        return once;
    }
};
