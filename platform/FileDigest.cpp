#include "platform/FileDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>

namespace plat {

bool DigestFile(const std::string& path, const char* algorithm, std::string& digest) {
    digest.clear();
    const EVP_MD* md = EVP_get_digestbyname(algorithm);
    if (!md) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct CtxFree {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
    std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    while (ok) {
        ssize_t n = read(fd, buffer.get(), 64 * 1024);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n)) == 1;
    }
    close(fd);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &size) != 1) return false;
    digest.assign(reinterpret_cast<const char*>(out), size);
    return true;
}

}  // namespace plat
