// The desktop's secret store: the Secret Service of the session bus (the
// keyring of the user's desktop), through libsecret. The passwords a
// program remembers (accounts, proxies) are kept there and nowhere else,
// each found by three attributes: the program, the kind ("account",
// "proxy") and the name (the user, the proxy host).
//
// Without a reachable store (no session bus, no Secret Service, a keyring
// that stays locked) nothing is remembered: every call gives its failure,
// and the first failure of the process is logged once, with the service's
// reason and never the secret. Calls block while the service answers
// (the desktop may ask the user to unlock the keyring); any thread.
#pragma once

#include <string>

namespace plat {

struct SecretKey {
    std::string program;
    std::string kind;
    std::string name;
};

class SecretStore {
public:
    enum class Found { kYes, kNo, kUnreachable };

    // The secret (UTF-8 text) under the key, in the place of an earlier one;
    // label is what the desktop's keyring shows of it. False when no store
    // took it.
    static bool Store(const SecretKey& key, const std::string& label, const std::string& secret);
    // kYes with *secret filled, kNo when the store holds none under the key.
    static Found Lookup(const SecretKey& key, std::string* secret);
    // True once the store holds nothing under the key (also when it held
    // nothing); false when it cannot be reached.
    static bool Clear(const SecretKey& key);

    // Tests only: the next failure is logged again.
    static void ForgetToldFailureForTest();
};

}  // namespace plat
