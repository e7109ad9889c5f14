#include "flash/images/metrics_command.h"

#include <cstring>
#include <string>
#include <vector>

#include "flash/adapters/adapter_list.h"
#include "flash/base/command_list.h"
#include "flash/base/file_replace.h"
#include "flash/base/messages.h"
#include "flash/base/run_report.h"
#include "flash/images/controller_inventory.h"
#include "flash/images/metrics_text.h"

int MetricsCommand(uint32_t, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    MessageAt(kLevelReport, "\tExecuting Operation: Write Controller Metrics\n\n");
    const char* path = CurrentCommand()->string;
    if (std::strlen(path) > kMetricsPathMax) {
        MessageAt(kLevelError, "\t\tERROR: Metrics file name longer than %zu characters.\n\n",
                  kMetricsPathMax);
        return 0;
    }
    std::vector<ControllerInventory> controllers;
    AdapterRecord* previous = CurrentAdapter();
    uint32_t number = 1;
    for (AdapterRecord* a = FirstAdapter(); a; a = a->next, ++number) {
        SelectAdapter(a);
        ControllerInventory& inventory = controllers.emplace_back();
        inventory.number = number;
        inventory.adapter = a;
        ReadControllerInventory(&inventory, iocStatus, iocLogInfo);
    }
    SelectAdapter(previous);
    // A controller that cannot be read is part of what the file says, not an error of the command.
    *iocStatus = 0;
    *iocLogInfo = 0;

    if (JsonWriter* facts = ReportFacts()) {
        facts->Key("file");
        facts->String(path);
        facts->Key("inventory");
        facts->BeginArray();
        for (const ControllerInventory& c : controllers) WriteControllerInventory(facts, c);
        facts->EndArray();
    }
    const std::string text = FormatControllerMetrics(controllers);
    int error = 0;
    if (!ReplaceFileWhole(path, text.data(), text.size(), &error)) {
        MessageAt(kLevelError, "\t\tERROR: Could not write %s: %s.\n\n", path,
                  std::strerror(error));
        return 0;
    }
    MessageAt(kLevelReport, "\t\tMetrics of %zu controllers written to %s.\n\n", controllers.size(),
              path);
    return 1;
}
