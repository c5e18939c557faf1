// A shared library loaded at run time: the plug-ins and the vendor
// libraries the system loads by name. The system names them in the Windows
// way ("X.dll"); such a name is the file "libX.so" in the same folder, so a
// missing library stays a real, testable path. The library is unloaded when
// its Module goes.
#pragma once

#include <functional>
#include <string>

namespace plat {

class Module {
public:
    Module() = default;
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The file a library name stands for: a last path part "X.dll" (".dll"
    // in any case) becomes "libX.so"; every other name stays as it is.
    static std::string FileNameOf(const std::string& name);
    // The folder (with its final "/") of the loaded file that holds the
    // code or data at the address, so a library finds the files beside it;
    // empty when no loaded file holds it.
    static std::string FolderOf(const void* address);

    // Writes the caller's own failure line; lastError is errno after the
    // attempt (the loader itself sets none, so it is often 0).
    using FailureLine = std::function<void(int lastError)>;

    // Loads FileNameOf(name) from folder ("" leaves the name to the system
    // search); a library held already is unloaded first. On failure: false,
    // failureLine (when given) is called, then the loader's reason (dlerror)
    // is logged on a line of its own.
    bool Load(const std::string& folder, const std::string& name, const FailureLine& failureLine = nullptr);
    // As Load, but only takes a library the process has loaded already
    // (found by its file name too); never loads one.
    bool Attach(const std::string& folder, const std::string& name, const FailureLine& failureLine = nullptr);
    // Unloads the library now; nothing when none is held.
    void Unload();
    // Gives the library up without unloading it: it stays in the process to
    // its end, for code of it that may still run or stay registered.
    void KeepLoaded();

    bool IsLoaded() const { return m_handle != nullptr; }
    explicit operator bool() const { return IsLoaded(); }
    // The file last loaded or tried.
    const std::string& GetPath() const { return m_strPath; }
    // The loader's handle: two loads of one file give the same one.
    void* GetHandle() const { return m_handle; }

    // An entry of the library as the given function (or object) pointer
    // type; null when the library lacks it or none is held.
    template <class F>
    F Get(const char* symbol) const {
        return reinterpret_cast<F>(GetSymbol(symbol));
    }
    void* GetSymbol(const char* symbol) const;

private:
    bool Open(const std::string& folder, const std::string& name, int flags, const FailureLine& failureLine);

    void* m_handle = nullptr;
    std::string m_strPath;
};

}  // namespace plat
