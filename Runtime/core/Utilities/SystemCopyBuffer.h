#pragma once
// The text of the system copy buffer (the script property systemCopyBuffer).
// Empty at start. Main thread only.
#include "Runtime/core/Containers/EngineString.h"

core::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const core::string& text);
