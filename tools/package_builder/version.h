// wyvern-pack's version, printed by "--version" and written into its Windows version resource.
#pragma once

inline constexpr const char* kWyvernPackVersion = "1.0.0.0";
