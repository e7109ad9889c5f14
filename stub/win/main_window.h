// The stub's small main window: hidden until an extraction runs in the foreground, it carries
// the status text and the two progress bars; its timer performs the installation, or in an agent
// drives the update cycle, and it takes the agent's control messages.
#pragma once

constexpr unsigned kMainWindowWidth = 492;
constexpr unsigned kMainWindowHeight = 110;

namespace wyvern {
// Registers the class, makes the main window and runs the message loop until it ends.
void WinMain();
}  // namespace wyvern

// Sets the stop flag and removes SetupDir, ends the loop.
void DestroyMainWindow();
// The first close only requests a stop; answers whether the close may proceed.
bool CloseMainWindow();
