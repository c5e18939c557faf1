#include "platform/SecretStore.h"

#include <libsecret/secret.h>

#include <atomic>

#include "platform/SessionBus.h"
#include "utils/core/Log.h"

namespace plat {

namespace {

// The attributes every secret of the system carries.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.keldo.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        const char* const names[] = {"program", "kind", "name"};
        for (size_t i = 0; i < 3; ++i) {
            s.attributes[i].name = names[i];
            s.attributes[i].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        }
        return s;
    }();
    return &schema;
}

std::atomic<bool> g_bUnreachableLogged{false};

// The first failure of the process is told; the reason is the service's
// (libsecret's messages name paths and services, never a secret).
void Unreachable(const char* reason) {
    if (g_bUnreachableLogged.exchange(true)) return;
    LOG_WARN("SecretStore: the desktop's secret store cannot be reached, passwords are not remembered: [%s]",
             reason ? reason : "no session bus");
}

// The attributes of a key; the texts stay the key's.
class Attributes {
public:
    explicit Attributes(const SecretKey& key) : m_table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(m_table, const_cast<char*>("program"), const_cast<char*>(key.program.c_str()));
        g_hash_table_insert(m_table, const_cast<char*>("kind"), const_cast<char*>(key.kind.c_str()));
        g_hash_table_insert(m_table, const_cast<char*>("name"), const_cast<char*>(key.name.c_str()));
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* Get() const { return m_table; }

private:
    GHashTable* m_table;
};

// Whether a bus is there to ask at all: libsecret would otherwise try to
// launch one.
bool HasBus() {
    if (!SessionBusAddress().empty()) return true;
    Unreachable(nullptr);
    return false;
}

// Ends an operation: false with the error told (and freed).
bool Failed(GError* error) {
    if (!error) return false;
    Unreachable(error->message);
    g_error_free(error);
    return true;
}

}  // namespace

bool SecretStore::Store(const SecretKey& key, const std::string& label, const std::string& secret) {
    if (!HasBus()) return false;
    Attributes attributes(key);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(Schema(), attributes.Get(), SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), secret.c_str(), nullptr, &error);
    if (Failed(error)) return false;
    return stored != FALSE;
}

SecretStore::Found SecretStore::Lookup(const SecretKey& key, std::string* secret) {
    if (!HasBus()) return Found::kUnreachable;
    Attributes attributes(key);
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(Schema(), attributes.Get(), nullptr, &error);
    if (Failed(error)) {
        if (found) secret_password_free(found);
        return Found::kUnreachable;
    }
    if (!found) return Found::kNo;
    if (secret) secret->assign(found);
    // libsecret wipes the text as it frees it.
    secret_password_free(found);
    return Found::kYes;
}

bool SecretStore::Clear(const SecretKey& key) {
    if (!HasBus()) return false;
    Attributes attributes(key);
    GError* error = nullptr;
    secret_password_clearv_sync(Schema(), attributes.Get(), nullptr, &error);
    return !Failed(error);
}

void SecretStore::ForgetToldFailureForTest() {
    g_bUnreachableLogged = false;
}

}  // namespace plat
