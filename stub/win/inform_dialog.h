// The agent's inform dialog: a resizable window with the news of an update in a read-only rich-text
// field and one button that opens a download link.
#pragma once

#include <windows.h>

#include <string>

#include "stub/update/inform_dialog_settings.h"

inline constexpr char kInformDialogClass[] = "WyvernRichEditBox";

// Shows the text until the user closes the dialog or presses its button, which opens the link.
// An empty text with a link opens the link at once. False when there is neither.
bool ShowInformDialog(HWND owner, const InformDialogSettings& settings);
