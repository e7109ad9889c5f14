// The controllers' inventory in the text format of a metrics collector's textfile: versions,
// addresses, operational state and links, one sample per line.
#pragma once

#include <span>
#include <string>

#include "flash/images/controller_inventory.h"

std::string FormatControllerMetrics(std::span<const ControllerInventory> controllers);
