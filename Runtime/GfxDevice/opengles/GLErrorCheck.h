#pragma once
// Drains the driver's error queue after a GL operation and logs each error with
// a readable name, so a failing call shows in the log without stopping play.
#include <cstdint>

class GLApi;

// True when no error was pending. Each error is logged (assert group) as
// "context: text", or the text alone without a context; after eleven errors the
// console gets a notice and draining stops.
bool CheckGLErrors(const GLApi& api, const char* context, const char* file, int32_t line);
// The readable text of a GL error value ("Unknown error" for others).
const char* GLErrorText(uint32_t error);
