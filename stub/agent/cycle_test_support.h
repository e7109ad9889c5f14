// The scripted host with the agent's variables and a context over both (its peer registered and
// its window made), and the profile keys of an offer that passes the decision chain.
#pragma once

#include <string>
#include <vector>

#include "stub/agent/agent_context.h"
#include "stub/agent/scripted_agent_host.h"

struct CycleFixture {
    explicit CycleFixture(AgentIdentity self = ScriptedIdentity())
        : cycle(host, vars, std::move(self)) {
        vars.window = ScriptedAgentHost::kAgentWindow;
        vars.peerWindow = ScriptedAgentHost::kPeerWindow;
        vars.peerMessage = 1025;
    }
    ScriptedAgentHost host;
    CycleVariables vars;
    AgentContext cycle;

    // Version 121 over the installed 120 with a new stamp, its package of 1000 bytes on the site.
    void OfferUpdate() {
        host.original["OriginalSetup/VersionOriginal"] = "120";
        host.original["OriginalSetup/Stamp"] = "5";
        host.original["OriginalSetup/ProgramName"] = "Gizmo";
        host.info["NewSetup/VersionNew"] = "121";
        host.info["NewSetup/Stamp"] = "6";
        host.info["NewSetup/DownloadURL_UPDATE"] = "http://site/up";
        host.info["NewSetup/NameOfUpdateFile"] = "Update.exe";
        host.info["NewSetup/SizeOfUpdateFile"] = "1000";
        host.info["NewSetup/ProgramName"] = "Gizmo";
        host.remoteSizes["http://site/up/Update.exe"] = 1000;
        host.remote["http://site/up/Update.exe"] = TokenPackage("T0KEN");
    }
    // The texts a package supplies, short enough to read in an expectation.
    void SupplyTexts() {
        for (const char* key : {"s2", "s11", "s12", "s13", "s14", "s15", "s16", "s17", "s18", "s19",
                                "s20", "s21", "s22", "s23", "s24"})
            host.original[std::string("AutoUpdate/") + key] = std::string("[") + key + "]";
        host.original["AutoUpdate/s11"] = "[s11 PROG_NAME]";
        host.original["AutoUpdate/s15"] = "[s15 PROG_NAME]";
        host.original["AutoUpdate/s16"] = "[s16 PROG_NAME]";
    }
    void Set(Transient which, uint8_t value) { vars.transient[which] = value; }
};

inline std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}
