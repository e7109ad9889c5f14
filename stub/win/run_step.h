// The installation itself: the first timer tick extracts the package into SetupDir (or fetches
// it first for a web install), starts the installer engine inside it, waits for the engine and
// takes over its exit code.
#pragma once

// First timer tick in installer mode; runs once.
void RunStep();
