#include "flash/base/run_report.h"

#include <string>
#include <vector>

namespace {

// A run that shows more than this keeps its first lines and counts the rest.
constexpr size_t kMaxKeptText = 4u << 20;

struct RunningCommand {
    bool open = false;
    JsonWriter head;
    std::vector<std::string> lines;
    JsonWriter facts;
};

struct Report {
    bool on = false;
    bool keepLines = false;
    JsonWriter commands;
    std::vector<std::string> runLines;
    std::string partial;
    RunningCommand command;
    size_t keptText = 0;
    size_t droppedLines = 0;
};

Report gReport;

bool Blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Blank lines carry nothing a reader needs; the rest keep their tabs as shown.
void KeepLine(std::string line) {
    if (Blank(line)) return;
    if (gReport.keptText + line.size() > kMaxKeptText) {
        ++gReport.droppedLines;
        return;
    }
    gReport.keptText += line.size();
    (gReport.command.open ? gReport.command.lines : gReport.runLines).push_back(std::move(line));
}

void KeepPartialLine() {
    if (!gReport.partial.empty()) KeepLine(std::move(gReport.partial));
    gReport.partial.clear();
}

void WriteLines(JsonWriter* out, const std::vector<std::string>& lines) {
    out->BeginArray();
    for (const std::string& line : lines) out->String(line.data(), line.size());
    out->EndArray();
}

}  // namespace

void ReportStart() {
    gReport = Report{};
    gReport.on = true;
    gReport.commands.BeginArray();
}

void ReportKeepLines() {
    gReport.keepLines = gReport.on;
}

bool ReportOn() {
    return gReport.on;
}

FILE* ConsoleStream() {
    return gReport.on ? stderr : stdout;
}

void ReportShown(const char* text) {
    if (!gReport.keepLines || !text) return;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            KeepPartialLine();
        } else if (gReport.partial.size() < kMaxKeptText) {
            gReport.partial += *p;
        }
    }
}

void ReportCommandBegin(uint32_t identifier, const char* option) {
    if (!gReport.on) return;
    KeepPartialLine();
    RunningCommand& command = gReport.command;
    command = RunningCommand{};
    command.open = true;
    command.head.BeginObject();
    command.head.Key("option");
    command.head.String(option);
    command.head.Key("identifier");
    command.head.Number(identifier);
    command.head.Key("class");
    command.head.Number(identifier >> 24);
    command.head.EndObject();
    command.facts.BeginObject();
}

JsonWriter* ReportFacts() {
    return gReport.on && gReport.command.open ? &gReport.command.facts : nullptr;
}

void ReportCommandEnd(const char* result, uint16_t iocStatus, uint32_t iocLogInfo,
                      uint32_t adapter) {
    if (!gReport.on || !gReport.command.open) return;
    KeepPartialLine();
    RunningCommand& command = gReport.command;
    command.facts.EndObject();
    JsonWriter& out = gReport.commands;
    out.BeginObject();
    out.Members(command.head);
    out.Key("adapter");
    if (adapter) {
        out.Number(adapter);
    } else {
        out.Null();
    }
    out.Key("result");
    out.String(result);
    out.Key("ioc_status");
    out.Number(iocStatus);
    out.Key("ioc_log_info");
    out.Number(iocLogInfo);
    out.Key("messages");
    WriteLines(&out, command.lines);
    out.Members(command.facts);
    out.EndObject();
    command = RunningCommand{};
}

void ReportFinish(const char* program, const char* version, const char* date, int exitStatus) {
    if (!gReport.on) return;
    if (gReport.command.open) ReportCommandEnd("failure", 0, 0, 0);
    KeepPartialLine();
    gReport.commands.EndArray();
    JsonWriter document;
    document.BeginObject();
    document.Key("format");
    document.String("tessel-output");
    document.Key("format_version");
    document.Number(kReportFormatVersion);
    document.Key("program");
    document.String(program);
    document.Key("version");
    document.String(version);
    document.Key("date");
    document.String(date);
    document.Key("exit_status");
    document.Number(exitStatus);
    document.Key("messages");
    WriteLines(&document, gReport.runLines);
    document.Key("messages_dropped");
    document.Number(static_cast<int64_t>(gReport.droppedLines));
    document.Key("commands");
    document.Value(gReport.commands);
    document.EndObject();
    std::fputs(document.text().c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    gReport.on = false;
    gReport.keepLines = false;
}
