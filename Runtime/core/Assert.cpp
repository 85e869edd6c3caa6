/*
 * Turns a failed check into output: a contract violation is formatted and sent to the engine log,
 * after which the caller continues, while a broken internal invariant goes to stderr and ends the
 * process.
 */
#include "Runtime/core/Assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

void LogContractViolation(const char* file, int32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    char small[512];
    const int length = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    std::string message;
    if (length > 0 && static_cast<size_t>(length) < sizeof(small))
    {
        message.assign(small, static_cast<size_t>(length));
    }
    else if (length > 0)
    {
        message.resize(static_cast<size_t>(length));
        // The extra byte is the string's own terminator.
        vsnprintf(message.data(), message.size() + 1, format, args);
    }
    va_end(args);
    EngineLog(message.c_str(), 0, file, line, kLogModeAssertion);
}

void FailInternalAssert(const char* condition, const char* file, int32_t line)
{
    std::fprintf(stderr, "%s:%d: internal assert failed: %s\n", file, static_cast<int>(line), condition);
    std::fflush(stderr);
    std::abort();
}
