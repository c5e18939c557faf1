/*
 * Checks the verification of detached signatures over files, and the file digests. The fixture
 * writes a small package, signs it with one fresh key and keeps a second key for the cases that
 * must not match. The tests vary the file, the signature text and the key in turn and expect a
 * separate result for each kind of failure, so a caller can tell a wrong signature from a missing,
 * malformed or uncheckable one.
 */
#include "platform/SignedFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/MD5.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"

namespace signed_file_test {

class SignedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(key.Ok() && other.Ok());
        // The length is given because the text holds a zero byte: 13 + 1 + 11 = 25. Without it the
        // string would stop after 13.
        WriteAll(file, std::string("package bytes\0with a zero", 25));
        signature = key.Sign(file);
        // An Ed25519 signature has 64 bytes; base64 turns them into 22 groups of 4 characters, 88
        // in all, the last two being padding.
        ASSERT_EQ(signature.size(), 88u) << signature;
    }
    // Declared before file, whose initializer uses it; members are initialized in order of
    // declaration.
    TempDir dir;
    SigningKey key;
    SigningKey other;
    std::string file = dir / "package.zip";
    std::string signature;
};

TEST_F(SignedFileTest, OnlyTheKeysSignatureOverTheseBytesIsValid) {
    std::string flipped = ReadAll(file);
    // Changes 'k' to 'j' and leaves the length alone, so only the content differs.
    flipped[3] ^= 0x01;
    const std::string flippedFile = dir / "flipped.zip";
    WriteAll(flippedFile, flipped);
    std::string damaged = signature;
    // Swaps in another base64 letter, so the text still decodes to 64 bytes and the result is a
    // mismatch, not a malformed signature.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    const std::string otherSignature = other.Sign(file);
    WriteAll(dir / "notakey.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");

    // The malformed rows each break one rule. The asterisks have the right length of 88 but the
    // wrong alphabet, 44 characters decode to only 33 bytes, 86 lack the final "==", and the last
    // has a padding sign at the front.
    struct Row {
        const char* what;
        std::string file;
        std::string signature;
        std::string key;
        plat::SignatureCheck expected;
    } rows[] = {
        {"good", file, signature, key.PublicPath(), plat::SignatureCheck::kValid},
        {"good with a line end", file, signature + "\n", key.PublicPath(), plat::SignatureCheck::kValid},
        {"a flipped byte of the file", flippedFile, signature, key.PublicPath(), plat::SignatureCheck::kMismatch},
        {"a changed signature", file, damaged, key.PublicPath(), plat::SignatureCheck::kMismatch},
        {"made with another key", file, otherSignature, key.PublicPath(), plat::SignatureCheck::kMismatch},
        {"checked against another key", file, signature, other.PublicPath(), plat::SignatureCheck::kMismatch},
        {"missing", file, "", key.PublicPath(), plat::SignatureCheck::kMissing},
        {"blanks only", file, " \n", key.PublicPath(), plat::SignatureCheck::kMissing},
        {"not base64", file, std::string(86, '*') + "==", key.PublicPath(), plat::SignatureCheck::kMalformed},
        {"base64 of too few bytes", file, signature.substr(0, 44), key.PublicPath(), plat::SignatureCheck::kMalformed},
        {"without its padding", file, signature.substr(0, 86), key.PublicPath(), plat::SignatureCheck::kMalformed},
        {"padding inside", file, "=" + signature.substr(1), key.PublicPath(), plat::SignatureCheck::kMalformed},
        {"no key file", file, signature, dir / "missing.pem", plat::SignatureCheck::kKeyUnusable},
        {"a key file without a key", file, signature, dir / "notakey.pem", plat::SignatureCheck::kKeyUnusable},
        {"no signed file", dir / "missing.zip", signature, key.PublicPath(), plat::SignatureCheck::kFileUnreadable},
        {"a folder as the file", dir.Path(), signature, key.PublicPath(), plat::SignatureCheck::kFileUnreadable},
    };
    for (const Row& row : rows)
        EXPECT_EQ(plat::VerifySignedFile(row.file, row.signature, row.key), row.expected) << row.what;
}

TEST_F(SignedFileTest, AnRsaKeyIsNoSigningKey) {
    // Only Ed25519 keys count: a signature of another kind is never tried.
    const std::string rsa = dir / "rsa.pem";
    std::string out;
    unsigned int code = 1;
    ASSERT_TRUE(plat::RunForOutput({"sh", "-c",
                                    "openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 2>/dev/null | "
                                    "openssl pkey -pubout -out '" +
                                        rsa + "'"},
                                   60000, &out, &code));
    ASSERT_EQ(code, 0u);
    // The signature itself is good, so this result comes from the kind of key and not from a
    // failed comparison.
    EXPECT_EQ(plat::VerifySignedFile(file, signature, rsa), plat::SignatureCheck::kKeyUnusable);
}

TEST_F(SignedFileTest, TheInstallationsKeyIsItsAppearanceFile) {
    const std::string program = dir.Slash() + "program/";
    // The program folder holds no key yet; the same call succeeds once the key is installed there.
    EXPECT_EQ(plat::VerifyInstallationSignature(program, file, signature), plat::SignatureCheck::kKeyUnusable);
    key.InstallInto(program);
    EXPECT_EQ(plat::VerifyInstallationSignature(program, file, signature), plat::SignatureCheck::kValid);
    EXPECT_STREQ(plat::SignatureCheckText(plat::SignatureCheck::kMismatch), "signature does not match");
}

TEST_F(SignedFileTest, FileDigestsArePieceByPieceAndForRegularFilesOnly) {
    // Larger than one read piece.
    std::string big(200 * 1024 + 7, 'x');
    WriteAll(dir / "big.bin", big);
    std::string digest;
    ASSERT_TRUE(MD5::GetFileMD5(dir / "big.bin", digest));
    // Reading in pieces must give the same digest as hashing all 204807 bytes at once.
    EXPECT_EQ(digest, MD5::GetStringMD5(big));
    ASSERT_TRUE(plat::FileSha256(dir / "big.bin", digest));
    // The digest is 32 raw bytes, not 64 hex digits.
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_FALSE(MD5::GetFileMD5(dir.Path(), digest));
    // A failed call empties the output, which still held the SHA-256 from above.
    EXPECT_EQ(digest, "");
    EXPECT_FALSE(MD5::GetFileMD5(dir / "missing", digest));
}

}  // namespace signed_file_test
