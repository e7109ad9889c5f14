#include "tools/package_builder/signing_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"
#include "tools/package_builder/command_files.h"
#include "tools/package_builder/new_file.h"
#include "tools/package_builder/stdio_files.h"

namespace fs = std::filesystem;

namespace {

// Takes `option VALUE` pairs from `from` on into `value`; false on any other word.
bool Options(const std::vector<std::string>& args, size_t from, const char* option,
             std::string* value) {
    for (size_t i = from; i < args.size(); ++i) {
        if (args[i] != option || i + 1 >= args.size()) return false;
        *value = args[++i];
    }
    return true;
}

}  // namespace

int KeygenCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) return 2;
    const std::string& privatePath = args[0];
    const std::string& publicPath = args[1];
    EcKeyPair key;
    if (!EcGenerate(&key)) return Fail("the system could not make a P-256 key");
    const auto refused = [](const std::string& path, NewFile::Failure failure) {
        return Fail(failure == NewFile::Failure::kExists ? path + " exists; a key is never replaced"
                                                         : "cannot write " + path);
    };
    NewFile::Failure failure;
    std::unique_ptr<NewFile> privateFile = NewFile::Create(privatePath, true, &failure);
    if (!privateFile) return refused(privatePath, failure);
    std::unique_ptr<NewFile> publicFile = NewFile::Create(publicPath, false, &failure);
    if (!publicFile) {
        privateFile.reset();
        RemoveNewFile(privatePath);
        return refused(publicPath, failure);
    }
    const bool privateWritten =
        privateFile->Write(Pem(kPrivateKeyLabel, PrivateKeyDer(key))) && privateFile->Close();
    const bool publicWritten = privateWritten &&
                               publicFile->Write(Pem(kPublicKeyLabel, PublicKeyDer(key.q))) &&
                               publicFile->Close();
    if (!publicWritten) {
        // Half a key pair is worse than none: both files were made here, both go.
        privateFile.reset();
        publicFile.reset();
        RemoveNewFile(privatePath);
        RemoveNewFile(publicPath);
        return Fail("cannot write " + (privateWritten ? publicPath : privatePath));
    }
    std::cout << "private key " << privatePath << " (keep it off every package and site)\n"
              << "public key  " << publicPath << "\n";
    return 0;
}

int SignCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    std::string out = args[1] + kSignatureSuffix;
    if (!Options(args, 2, "--out", &out)) return 2;
    EcKeyPair key;
    if (!ReadPrivateKey(args[0], &key))
        return Fail(args[0] + " is not a P-256 private key in PKCS#8 PEM");
    Sha256Digest digest;
    if (!FileDigest(args[1], &digest)) return Fail("cannot read " + args[1]);
    if (const int status = WriteSignature(key, args[0], digest, args[1], out)) return status;
    std::cout << out << "\n";
    return 0;
}

int CheckSignatureCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    std::string signaturePath = args[1] + kSignatureSuffix;
    if (!Options(args, 2, "--signature", &signaturePath)) return 2;
    std::string der;
    EcPoint q{};
    if (!ReadKey(args[0], kPublicKeyLabel, &der) || !ParsePublicKeyDer(der, &q))
        return Fail(args[0] + " is not a P-256 public key in PEM");
    Sha256Digest digest;
    if (!FileDigest(args[1], &digest)) return Fail("cannot read " + args[1]);
    std::string signature;
    const bool found = ReadSmall(signaturePath, kMaxSignatureBytes, &signature);
    std::error_code ec;
    const bool exists = fs::exists(signaturePath, ec);
    const Refusal refusal = CheckSignature(q, digest, exists ? &signature : nullptr, {});
    // A file too large to be a signature is a bad one.
    const Refusal verdict = exists && !found ? Refusal::kBadSignature : refusal;
    if (verdict != Refusal::kNone) return Fail(RefusalLogLine(args[1], verdict));
    std::cout << args[1] << ": signature good\n";
    return 0;
}

int DigestCommand(const std::vector<std::string>& args) {
    if (args.empty()) return 2;
    int status = 0;
    for (const std::string& path : args) {
        Sha256Digest digest;
        if (!FileDigest(path, &digest)) {
            status = Fail("cannot read " + path);
            continue;
        }
        std::cout << HexDigest(digest) << "  " << path << "\n";
    }
    return status;
}
