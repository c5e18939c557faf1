// The one check for downloaded code (plug-in packages, built-in plug-ins,
// the upgrade program, update packages): a file is installed or run only
// when its detached signature checks. The signature is Ed25519 over the
// file's SHA-256 digest (the 32 digest bytes are the signed message), made
// with the private half of the installation's key; it travels as base64
// text (88 characters) beside the file's size and digest. The public half
// is the installation's appearance/pluginsign.pem (a PEM "PUBLIC KEY"), a
// setting laid out with the installation; the private half never is.
//
//     openssl dgst -sha256 -binary FILE > FILE.sha256
//     openssl pkeyutl -sign -inkey private.pem -rawin -in FILE.sha256 | base64 -w0
#pragma once

#include <string>

namespace plat {

// The key file under the program folder.
inline constexpr const char* kPluginSignKeyFile = "appearance/pluginsign.pem";

enum class SignatureCheck {
    kValid,
    kMissing,         // no signature text
    kMalformed,       // not base64, or not the 64 bytes of an Ed25519 signature
    kKeyUnusable,     // the key file is missing, unreadable or holds no Ed25519 public key
    kFileUnreadable,  // the signed file cannot be read
    kMismatch,        // the signature is not the key's over this file
};

// Checks signatureBase64 over the file at filePath against the public key
// in publicKeyPath (surrounding blanks and line ends of the text are
// ignored). Only kValid lets the file be used.
SignatureCheck VerifySignedFile(const std::string& filePath, const std::string& signatureBase64,
                                const std::string& publicKeyPath);
// The same check over a SHA-256 digest (32 bytes) the caller computed
// from bytes it holds, so that what was checked is what it goes on to use.
SignatureCheck VerifySignedDigest(const std::string& digest, const std::string& signatureBase64,
                                  const std::string& publicKeyPath);
// The check against <programFolder>appearance/pluginsign.pem (the folder
// ends with "/").
SignatureCheck VerifyInstallationSignature(const std::string& programFolder, const std::string& filePath,
                                           const std::string& signatureBase64);
// A short English reason for the log ("valid", "signature missing", ...).
const char* SignatureCheckText(SignatureCheck result);

// The SHA-256 digest of the file (32 bytes) read piece by piece; false when
// it cannot be read.
bool FileSha256(const std::string& filePath, std::string& digest);

}  // namespace plat
