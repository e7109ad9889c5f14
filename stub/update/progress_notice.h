// What a progress object tells its procedure: a download's progress, and the short run of steps
// the agent shows for a file taken from a directory.
#pragma once

enum class ProgressNotice { kStart, kStep, kEnd, kCaption };
