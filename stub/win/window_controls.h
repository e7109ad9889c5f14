// The controls of the stub's main window: the status text and the two bars, made with the window
// and driven by extractions and downloads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "stub/win/http_download.h"

// Initialises the common controls' progress bar class, before the window is made.
void InitProgressBars();
// Makes the static text, the file bar and the (hidden) activity bar.
void CreateMainWindowControls(HWND window);

// The activity text with the language's font; right-to-left charsets (177, 178) align right.
void SetStatusText(const std::string& text, const std::string& fontName, int charset, int fontSize);
void ShowActivityBar();
// The extraction's progress: reset to `count` files, or one step.
void ProgressReset(uint32_t count);
void ProgressStep();
// Hands the download steps queued by MainWindowProgress to the bars.
void FlushBarSteps();
// A download's progress on the same bars: the file bar in chunks, the activity bar cycling.
TProgBar::Procedure MainWindowProgress();

// The timer of the queued bar steps; the window hands its ticks to FlushBarSteps.
constexpr UINT_PTR kBarTimer = 2;
