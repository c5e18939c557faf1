// The check of the update packages before anything is closed or changed.
// A package is a folder (the program folder of a software update, or the
// folder of a plug-in's plugInConfig.xml below old_version/plugin/) that
// carries
//   keldo-manifest.sha256  one line per file below the folder:
//                          64 lower-case hex digits of its SHA-256, two
//                          blanks, its path relative to the folder ("/"
//                          between the parts), in path order;
//   keldo-manifest.sig     the detached signature of the manifest: base64
//                          of the Ed25519 signature over the manifest's
//                          SHA-256, by the installation's key
//                          (plat::VerifySignedDigest, checked against the
//                          installation's appearance/pluginsign.pem).
// A package passes when the signature is the key's, every file below the
// folder is a regular file listed with its digest, every listed file is
// there, and no listed path leaves the folder. The two manifest files (at
// any depth) are never listed and never installed. A single file outside a
// package is signed the same way by a file beside it named file + ".sig".
//
// The digests found are kept: a file is installed only when it was checked
// and the bytes copied digest to the same value.
#pragma once

#include <map>
#include <string>
#include <vector>

class PackageCheck {
public:
    static constexpr const char* kManifestName = "keldo-manifest.sha256";
    static constexpr const char* kSignatureName = "keldo-manifest.sig";
    static constexpr const char* kFileSignatureSuffix = ".sig";
    // Bounds of what is read whole.
    static constexpr size_t kMaxManifestBytes = size_t(16) << 20;
    static constexpr size_t kMaxSignatureBytes = 4096;

    struct Failure {
        std::string path;
        std::string reason;
    };

    static bool IsManifestFile(const std::string& name);
    // The manifest text of the digests (relative path -> raw SHA-256).
    static std::string FormatManifest(const std::map<std::string, std::string>& digests);
    // False, with the offending line, for a text that is not a manifest (a
    // malformed line, a path given twice).
    static bool ParseManifest(const std::string& text, std::map<std::string, std::string>& digests,
                              std::string& badLine);
    // The files below the folder, relative, in path order, the manifest
    // files left out; a symbolic link or an entry that is neither file nor
    // folder is a failure.
    static void ListFiles(const std::string& folder, std::vector<std::string>& files,
                          std::vector<Failure>& failures);

    void Clear();
    // Checks one package; false when it fails (the reasons added to the
    // failures).
    bool CheckPackage(const std::string& folder, const std::string& keyPath);
    // Checks a file against the signature beside it.
    bool CheckSignedFile(const std::string& file, const std::string& keyPath);
    // Adds a failure that is not the package's content (a plug-in name
    // that is no folder name).
    void AddFailure(const std::string& path, const std::string& reason);

    bool HasFailures() const { return !m_failures.empty(); }
    const std::vector<Failure>& GetFailures() const { return m_failures; }
    // The digest the check found for the file; false when it was not
    // checked.
    bool GetCheckedDigest(const std::string& path, std::string& digest) const;

private:
    static std::string Key(const std::string& path);

    std::map<std::string, std::string> m_digests;
    std::vector<Failure> m_failures;
};
