// Mutexes that the programs of one user know by name, used to tell whether
// a program already runs ("KLDO_VELL_PROGRAM_SINGLE_INSTANCE_MUTEX"). What
// counts is the handle: a name exists while any process of the user holds
// a handle of it open and goes with the last one, also when that process is
// killed. Creating a handle tells whether the name existed before (a handle
// of another process, or another handle of this one); of two creations at
// the same moment exactly one finds the name new.
//
// A mutex is a file "<name>.mutex" in the user's message folder
// (MessageEndpoint.h: mode 0700, so no other user can hold or plant one),
// and a handle is a shared lock on its first byte (FileRangeLock.h). The
// file alone means nothing: a file that nobody locks is left from holders
// that were killed. The last handle to close removes the file.
#pragma once

#include <atomic>
#include <string>

namespace plat {

class NamedMutex {
public:
    NamedMutex() = default;
    // Closes the handle.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;

    // Opens a handle of the mutex called name (any text; see FileName),
    // making the mutex when no handle of it is open: *alreadyExisted (when
    // given) tells which. A handle this object held before is closed first.
    // False (logged) when no handle can be opened: an empty or too long
    // name, no safe message folder, a system error.
    bool Create(const std::string& name, bool* alreadyExisted = nullptr);
    bool IsOpen() const { return m_fd.load() >= 0; }
    // What the last successful Create found.
    bool AlreadyExisted() const { return m_alreadyExisted; }
    const std::string& Name() const { return m_name; }
    // Lets the handle go; the last handle of the name removes its file.
    // Several threads may call it at once: the handle goes once.
    void Close();

    // Whether any handle of the name is open now, without opening one.
    static bool IsHeld(const std::string& name);
    // The file name of the mutex in the message folder: the name's bytes,
    // with every byte but letters, digits, "_", "-" and a "." that does not
    // begin it written as "%XX", then ".mutex" (so a name never leaves the
    // folder nor meets another program's file). Empty for an empty name or
    // one whose file name would be longer than a file name may be.
    static std::string FileName(const std::string& name);

private:
    std::atomic<int> m_fd{-1};
    bool m_alreadyExisted = false;
    std::string m_name;
    std::string m_path;
};

}  // namespace plat
