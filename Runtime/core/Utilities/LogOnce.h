#pragma once
// Messages logged once: the same text reported again for the same object and
// mode is dropped until ClearLoggedMessages, which runs after every level load.
// The set of logged messages is made by the runtime initialisation table; before
// that, and after shutdown destroyed it, every call logs. Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

void LogUnlessRepeated(const core::string& message, int32_t mode, int32_t instanceID);
void ClearLoggedMessages();
