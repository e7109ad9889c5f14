// The controller's side of the MPI requests that arrive through MPTCOMMAND: one table of the
// functions it answers, and the IOC facts and SAS IO unit control answers. Configuration and
// firmware transfers have their own files, the reply frame mpi_exchange.h.
#pragma once

#include <string>

#include "flash/emulator/mpi_exchange.h"
#include "flash/lab/lab.h"

namespace emu {

// 0 with the reply built, or the negated errno of a request the driver refuses (a message too
// short for its function, a lab that cannot be written). `detail`, when given, gets the request's
// fields for the trace.
int HandleMpiRequest(Controller& controller, MpiExchange& exchange, std::string* detail);

}  // namespace emu
