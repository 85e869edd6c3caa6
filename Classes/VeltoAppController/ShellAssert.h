#pragma once
// Assertion failures of the shell. A failure reports its text and raises: by
// default the process ends (an assertion failure that reaches the top of the
// run loop is fatal, as an uncaught exception). Tests install a handler that
// records the text; the failing call then returns its default answer. Fatal
// assertions end the process even then.
#include <string>

using ShellAssertHandler = void (*)(const std::string& text);
void SetShellAssertHandler(ShellAssertHandler handler);
void ShellAssertionFailure(const std::string& text);
[[noreturn]] void ShellFatalAssert(const char* text);
