// packagesign: signs update packages for the update program.
//
//   packagesign --key PRIVATE.pem FOLDER...
//       writes FOLDER/keldo-manifest.sha256 (the SHA-256 of every file below
//       the folder) and FOLDER/keldo-manifest.sig (the Ed25519 signature
//       over the manifest's SHA-256, base64) for each package folder
//   packagesign --key PRIVATE.pem --file FILE...
//       writes FILE.sig, the same signature over the file's SHA-256
//
// The key is a PEM Ed25519 private key (openssl genpkey -algorithm ed25519);
// the installation checks with its public half, appearance/pluginsign.pem.
// A folder holding a symbolic link, something that is neither file nor
// folder, or a file name with a line break is refused.
//
// Exit status: 0 done, 1 a package or file could not be signed, 2 wrong usage.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVersion/src/PackageCheck.h"
#include "platform/AtomicFile.h"
#include "platform/FileDigest.h"
#include "platform/PlatFile.h"

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

int Usage() {
    fprintf(stderr,
            "usage: packagesign --key PRIVATE.pem FOLDER...\n"
            "       packagesign --key PRIVATE.pem --file FILE...\n");
    return 2;
}

Key LoadPrivateKey(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    Key key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    fclose(f);
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

// The base64 signature text over the digest.
bool SignDigest(EVP_PKEY* key, const std::string& digest, std::string& text) {
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t size = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(digest.data()),
                       digest.size()) != 1)
        return false;
    unsigned char encoded[128];
    const int n = EVP_EncodeBlock(encoded, signature, static_cast<int>(size));
    text.assign(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
    return true;
}

bool SignFolder(EVP_PKEY* key, const std::string& folder) {
    const std::string root = plat::AppendSlash(folder);
    std::vector<std::string> files;
    std::vector<PackageCheck::Failure> failures;
    PackageCheck::ListFiles(root, files, failures);
    std::map<std::string, std::string> digests;
    for (const std::string& rel : files) {
        std::string digest;
        if (rel.find_first_of("\r\n") != std::string::npos)
            failures.push_back({root + rel, "holds a line break"});
        else if (!plat::DigestFile(root + rel, "SHA256", digest))
            failures.push_back({root + rel, "cannot be read"});
        else
            digests[rel] = digest;
    }
    for (const PackageCheck::Failure& f : failures) fprintf(stderr, "packagesign: %s %s\n", f.path.c_str(), f.reason.c_str());
    if (!failures.empty()) return false;
    const std::string manifest = PackageCheck::FormatManifest(digests);
    std::string digest, signature;
    if (!plat::DigestBytes(manifest, "SHA256", digest) || !SignDigest(key, digest, signature)) {
        fprintf(stderr, "packagesign: %s cannot be signed\n", folder.c_str());
        return false;
    }
    if (!WriteFileAtomic(root + PackageCheck::kManifestName, manifest, 0644) ||
        !WriteFileAtomic(root + PackageCheck::kSignatureName, signature + "\n", 0644)) {
        fprintf(stderr, "packagesign: %s cannot be written: %s\n", folder.c_str(), strerror(errno));
        return false;
    }
    return true;
}

bool SignFile(EVP_PKEY* key, const std::string& file) {
    std::string digest, signature;
    if (!plat::DigestFile(file, "SHA256", digest) || !SignDigest(key, digest, signature) ||
        !WriteFileAtomic(file + PackageCheck::kFileSignatureSuffix, signature + "\n", 0644)) {
        fprintf(stderr, "packagesign: %s cannot be signed\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string keyPath;
    bool files = false;
    std::vector<std::string> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc)
            keyPath = argv[++i];
        else if (arg == "--file")
            files = true;
        else if (arg.compare(0, 2, "--") == 0)
            return Usage();
        else
            targets.push_back(arg);
    }
    if (keyPath.empty() || targets.empty()) return Usage();
    Key key = LoadPrivateKey(keyPath);
    if (!key) {
        fprintf(stderr, "packagesign: %s holds no Ed25519 private key\n", keyPath.c_str());
        return 1;
    }
    bool ok = true;
    for (const std::string& target : targets) ok = (files ? SignFile(key.get(), target) : SignFolder(key.get(), target)) && ok;
    return ok ? 0 : 1;
}
