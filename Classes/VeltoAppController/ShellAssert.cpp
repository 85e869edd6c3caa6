/*
 * Writes the failure text to stderr before a handler or abort runs, so the message precedes either
 * outcome. Only ShellAssertionFailure consults the shared handler; callers must cope with it
 * returning.
 */
#include "Classes/VeltoAppController/ShellAssert.h"

#include <cstdio>
#include <cstdlib>

namespace
{
ShellAssertHandler g_Handler = nullptr;
}

void SetShellAssertHandler(ShellAssertHandler handler)
{
    g_Handler = handler;
}

void ShellAssertionFailure(const std::string& text)
{
    std::fprintf(stderr, "*** Assertion failure: %s\n", text.c_str());
    if (g_Handler != nullptr)
    {
        g_Handler(text);
        return;
    }
    std::abort();
}

void ShellFatalAssert(const char* text)
{
    std::fprintf(stderr, "*** Fatal assertion failure: %s\n", text);
    std::abort();
}
