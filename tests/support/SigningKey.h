// An Ed25519 key pair made with openssl for one test, and the detached
// signatures of downloaded code made with it: base64 of the signature over
// the file's SHA-256 digest, as the installation's key signs what it serves.
// The private half stays in the test's folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ChildProcess.h"
#include "support/TempDir.h"

class SigningKey {
public:
    SigningKey() {
        m_ok = Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", PrivatePath()}) &&
               Run({"openssl", "pkey", "-in", PrivatePath(), "-pubout", "-out", PublicPath()});
    }
    bool Ok() const { return m_ok; }
    std::string PublicPath() const { return m_dir / "public.pem"; }
    std::string PublicPem() const { return ReadAll(PublicPath()); }
    // The public half as the installation keeps it.
    void InstallInto(const std::string& programFolder) const {
        std::filesystem::create_directories(programFolder + "appearance");
        std::filesystem::copy_file(PublicPath(), programFolder + "appearance/pluginsign.pem",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The signature text of the file; empty when openssl failed.
    std::string Sign(const std::string& file) const {
        const std::string digest = m_dir / "digest.bin";
        const std::string signature = m_dir / "signature.bin";
        if (!Run({"openssl", "dgst", "-sha256", "-binary", "-out", digest, file}) ||
            !Run({"openssl", "pkeyutl", "-sign", "-inkey", PrivatePath(), "-rawin", "-in", digest, "-out", signature}))
            return std::string();
        std::string text;
        unsigned int code = 1;
        if (!plat::RunForOutput({"base64", "-w0", signature}, 60000, &text, &code) || code != 0) return std::string();
        return text;
    }

    // The private half, for a double that signs what it serves and for
    // the signing tool of update packages.
    std::string PrivatePath() const { return m_dir / "private.pem"; }

private:
    static bool Run(const std::vector<std::string>& argv) {
        std::string output;
        unsigned int code = 1;
        return plat::RunForOutput(argv, 60000, &output, &code) && code == 0;
    }

    TempDir m_dir;
    bool m_ok = false;
};
