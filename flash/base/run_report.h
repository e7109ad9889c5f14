// The run's machine-readable report (-json): what every command did, the lines it showed and the
// facts it found, written as one JSON document on standard output when the run ends. The text
// the program shows goes to standard error meanwhile, so a person still sees it. Without -json
// nothing is kept.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/json_writer.h"

inline constexpr int kReportFormatVersion = 1;

// Switched on before anything is shown, so that standard output carries nothing but the document;
// the lines shown are kept from ReportKeepLines on (the banner says nothing a reader needs).
void ReportStart();
void ReportKeepLines();
bool ReportOn();

// Standard output, or standard error while the report owns standard output.
FILE* ConsoleStream();

// Text the message path showed (or a script line written around it).
void ReportShown(const char* text);

// A command the dispatcher runs.
void ReportCommandBegin(uint32_t identifier, const char* option);
// The running command's own facts, written as members of its entry; null when there is no
// report or no running command.
JsonWriter* ReportFacts();
// result: "success", "failure" or "not_found"; adapter: the number of the adapter it worked on,
// 0 for none.
void ReportCommandEnd(const char* result, uint16_t iocStatus, uint32_t iocLogInfo,
                      uint32_t adapter);

// Writes the document to standard output and ends the report.
void ReportFinish(const char* program, const char* version, const char* date, int exitStatus);
