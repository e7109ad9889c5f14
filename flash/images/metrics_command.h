// -metrics FILE: every controller's versions, addresses, operational state and links written as a
// metrics collector's textfile, replaced whole so a collector never reads half of it.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest file name the command takes: its string argument keeps 51 characters and cuts the
// rest, so a name of 51 could be a cut one, and a cut name would replace some other file.
inline constexpr size_t kMetricsPathMax = 50;

int MetricsCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
