// wyvern-pack's key and signature commands: a key pair, a detached signature beside a file, its
// check against a public key, and the digest an information file names.
#pragma once

#include <string>
#include <vector>

// Each takes the words after the command and answers the process's exit status: 0 done, 1 failed
// (a refused signature included), 2 bad usage.
int KeygenCommand(const std::vector<std::string>& args);
int SignCommand(const std::vector<std::string>& args);
int CheckSignatureCommand(const std::vector<std::string>& args);
int DigestCommand(const std::vector<std::string>& args);
