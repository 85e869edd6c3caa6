#pragma once
// Test helper: while alive, collects every entry that reaches the log dispatch
// (message, mode, file, line) and everything printed on the console, and keeps
// both off standard output. Captures nest: the innermost one collects.
// Entries logged on any thread are collected under a lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/core/EngineLog.h"

struct CapturedLogEntry
{
    std::string message;
    uint32_t mode = 0;
    std::string file;
    int32_t line = 0;
    int32_t errorNumber = 0;
    std::string stackTrace;
    std::string strippedStackTrace;
    int32_t instanceID = 0;
};

class ScopedLogCapture
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<CapturedLogEntry> Entries() const;
    // Messages of the entries whose log type is error (or assert, exception),
    // warning, or log.
    std::vector<std::string> Errors() const;
    std::vector<std::string> Warnings() const;
    std::vector<std::string> Messages() const;
    // Everything printed on the console, in order.
    std::string ConsoleText() const;
    // True when some entry's message equals the text exactly.
    bool Contains(const std::string& message) const;
    size_t Count(const std::string& message) const;
    void Clear();

private:
    static void Observe(const LogEntry& entry, void* userData);
    static bool ConsoleCallback(int channel, const char* format, va_list args);

    mutable std::mutex m_Mutex;
    std::vector<CapturedLogEntry> m_Entries;
    std::string m_Console;
    ScopedLogCapture* m_Previous;
    ConsolePrintCallback m_PreviousConsoleCallback;
};
