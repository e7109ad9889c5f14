// What a publisher key pinned in the agent's own package demands of the cycle's downloads: a
// signed information file that offers no older version, and a package or inform file that is the
// one it names by digest.
#pragma once

#include <string>

#include "stub/agent/agent_context.h"
#include "stub/signing/signed_files.h"

// The information file's keys that name the announced files' SHA-256 (hex).
inline constexpr char kUpdateDigestKey[] = "SHA256OfUpdateFile";
inline constexpr char kInformDigestKey[] = "SHA256OfInformFile";

bool ChannelSigned(const AgentContext& cycle);
// The detached signature of the information file's `content`, fetched from `location` + ".sig"
// (the same directory or site the file came from).
Refusal CheckInfoSignature(const AgentContext& cycle, const std::string& location,
                           const std::string& content);
// An offer older than the installed version is a replayed information file.
Refusal CheckOfferedVersion(const AgentContext& cycle);
// An opened package or inform file (null: unreadable) against the digest the signed information
// file names.
Refusal CheckAnnouncedDigest(const AgentContext& cycle, FileReader* file, CycleFileKind kind);
// Logs the refusal of `file` and answers the text the user is shown.
std::string Refuse(const AgentContext& cycle, const std::string& file, Refusal refusal);
