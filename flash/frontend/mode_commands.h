// Output, mode and information commands: -o, -ombramode, -l, -s, -debug, verbose, -json, -ver,
// -h/-?.
#pragma once

#include <cstdint>

int AdvancedModeCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int OmbraModeCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int LogCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int SilentCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int DebugCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int VerboseCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int VersionCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
// -json: the report was switched on before the run began (it must own standard output from the
// banner on); the command only stands in the list of what ran.
int JsonCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
int HelpCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo);
