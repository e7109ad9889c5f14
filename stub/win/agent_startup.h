// The plain agent's start-up: it makes and starts the X_ copy and forwards its command line's
// requests to the running X_ agent.
#pragma once

// Makes and starts the X_ copy.
void CreateAndRun_X_Exe();
// Forwards "/STOP=", "/WM_MSG=", "/TEST=" and "/TRANSIENTx=" to the X_ agent.
void HandleParamOK(bool xAgentWasRunning);
