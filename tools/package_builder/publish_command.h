// wyvern-pack publish: an information file made ready for its site. The keys that make it fresh
// (a raised serial, an expiry), bind it to a product, announce the next key set and spread, mark
// or halt its release are written into it, then it is signed.
#pragma once

#include <string>
#include <vector>

// The exit status: 0 done, 1 failed, 2 bad usage.
int PublishCommand(const std::vector<std::string>& args);
