// The registry: a per-user store of keys and typed values in one text file.
// Keys are paths of names joined by "\" under a root, compared without
// case, as are value names; the empty value name is the key's default
// value. Every change reads the file, changes it and replaces it atomically
// under an exclusive flock of "<file>.lock", so a writer killed at any point
// leaves the old or the new content. A file that does not parse is never
// overwritten: changes then fail and reads find nothing, both logged.
//
// The values of the current user's Run key
// (HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Run) are
// the desktop session's autostart entries instead (AutostartEntries.h): a
// value is the entry "<value name>.desktop", its data the command line the
// entry runs (string values only), so that what the system registers to
// start with the session does start with it. That key always exists (it
// opens for writing only where the autostart folder can be written);
// deleting a key tree never removes autostart entries (the folder holds
// other programs' too).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/AutostartEntries.h"
#include "utils/core/StdString.h"

namespace plat {

enum class RegRoot { kCurrentUser, kClassesRoot, kLocalMachine };

// The value types the system uses, with the Windows type numbers.
enum class RegType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegValue {
    RegType type = RegType::kString;
    // kString: UTF-8 text; kDword: 4 bytes little-endian; kBinary: the bytes.
    std::string bytes;
};

class RegistryStore {
public:
    // The Run key's values are the entries of autostartDir (empty: the
    // user's autostart folder, GetAutostartDir() at each call).
    explicit RegistryStore(const std::string& filePath, const std::string& autostartDir = std::string());
    // The user's store: $XDG_CONFIG_HOME/keldo/registry (~/.config when unset).
    static RegistryStore& Default();
    static std::string DefaultPath();
    const std::string& Path() const { return m_path; }

    bool KeyExists(RegRoot root, const StdString& subKey) const;
    // False when the key or the value does not exist.
    bool GetValue(RegRoot root, const StdString& subKey, const StdString& name, RegValue* value) const;
    bool GetString(RegRoot root, const StdString& subKey, const StdString& name, StdString* text) const;
    bool GetDword(RegRoot root, const StdString& subKey, const StdString& name, uint32_t* number) const;
    std::vector<StdString> GetSubKeyNames(RegRoot root, const StdString& subKey) const;

    // Creates the key and every missing parent: what opening a key for
    // writing answers. The Run key: true when its autostart folder can be
    // made and written.
    bool CreateKey(RegRoot root, const StdString& subKey);
    // Creates the key as needed.
    bool SetValue(RegRoot root, const StdString& subKey, const StdString& name, const RegValue& value);
    bool SetString(RegRoot root, const StdString& subKey, const StdString& name, const StdString& text);
    bool SetDword(RegRoot root, const StdString& subKey, const StdString& name, uint32_t number);
    // False when the value did not exist.
    bool DeleteValue(RegRoot root, const StdString& subKey, const StdString& name);
    // Deletes the key with every key below it; false when it did not exist.
    bool DeleteKey(RegRoot root, const StdString& subKey);

    static const char16_t* RootName(RegRoot root);

private:
    struct Entry {
        StdString name;
        RegValue value;
    };
    struct Key {
        StdString path;
        std::map<std::u16string, Entry> values;
    };
    using KeyMap = std::map<std::u16string, Key>;

    bool Load(KeyMap* keys) const;
    bool Save(const KeyMap& keys) const;
    static bool Parse(const std::string& text, KeyMap* keys);
    static std::string Serialize(const KeyMap& keys);
    static StdString FullPath(RegRoot root, const StdString& subKey);
    static std::u16string Fold(const StdString& s);
    static void AddKey(KeyMap& keys, const StdString& fullPath);
    static bool IsRunKey(RegRoot root, const StdString& subKey);

    std::string m_path;
    AutostartEntries m_autostart;
};

}  // namespace plat
