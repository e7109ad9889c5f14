// Authenticode signatures made by the field's own tools for the program tests: a throwaway
// code-signing chain made with openssl, files signed and checked with osslsigncode. Both are
// programs of the machine that runs Wine, reached through stub/testing/host_tools.sh; every key
// and certificate lives in the test's sandbox and goes with it.
#pragma once

#include <windows.h>

#include <string>

#include "testing/win/program_test_support.h"

// The Unix path Wine maps a Windows path to; empty when there is none (not under Wine).
std::string UnixPath(const std::string& windowsPath);

struct HostRun {
    int status = -1;     // the script's exit status; -1 when it did not end in time
    std::string output;  // its standard output and error
};
// Runs a POSIX shell script on the machine under Wine, through the helper of host_tools.sh, and
// waits for it.
HostRun RunHostScript(const std::string& script, DWORD timeoutMs = 180000);

class CodeSigner {
  public:
    // A root, `intermediates` CAs below it and a code-signing certificate at the end, in
    // `box`\`name`; the signature carries the leaf and the intermediates.
    CodeSigner(const Sandbox& box, const std::string& name, int intermediates);
    // Signs the file in place (SHA-256, no time stamp); throws with osslsigncode's words when it
    // refuses.
    void Sign(const std::string& path) const;
    // osslsigncode's check against the chain's root.
    HostRun Verify(const std::string& path) const;

  private:
    std::string directory_;  // Unix path
};
