#pragma once
// Contract checks that hold in every build, and internal invariants that only
// debug builds check.
//
// VELTO_ASSERT(condition, format, ...) is for a caller breaking a documented
// contract: an index out of range, popping an empty container, a null argument.
// It is an expression: true when the condition holds; otherwise it logs an
// assert entry through the engine log and is false, in every build, so the
// function goes on to its defined safe result:
//
//     if (!VELTO_ASSERT(index < m_Count, "Pool::Free(): index %d out of range (%d slots)", index, m_Count))
//         return;
//
// The message names the function and the values (printf rules, checked by the
// compiler), so a test catches it exactly with ScopedLogCapture. The check never
// stops the process: the caller's object stays valid.
//
// VELTO_INTERNAL_ASSERT(condition) is for a module's own bookkeeping, which no
// caller's input can break (a queue index that names its tree, a block handed
// back by our own cache). Debug builds (the sanitizer configuration, where the
// whole suite runs) print the condition and abort. Release builds skip it: such
// a check sits on hot paths, and a program that reached a broken invariant has
// no safe result to return. The condition is still compiled in release, never
// evaluated, so it cannot rot and its variables count as used.
//
// Both may be used on any thread; the engine log's own rules hold.
#include <cstdint>

#include "Runtime/core/EngineLog.h"

// Logs the formatted contract message as an assert entry at file:line.
[[gnu::cold]] void LogContractViolation(const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Prints "file:line: internal assert failed: condition" on stderr and aborts.
[[noreturn, gnu::cold]] void FailInternalAssert(const char* condition, const char* file, int32_t line);

#define VELTO_ASSERT(condition, ...)                                                                                   \
    (__builtin_expect(static_cast<bool>(condition), 1)                                                                 \
         ? true                                                                                                        \
         : (LogContractViolation(__FILE__, __LINE__, __VA_ARGS__), false))

#ifdef NDEBUG
#define VELTO_INTERNAL_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define VELTO_INTERNAL_ASSERT(condition)                                                                               \
    (__builtin_expect(static_cast<bool>(condition), 1) ? static_cast<void>(0)                                          \
                                                       : FailInternalAssert(#condition, __FILE__, __LINE__))
#endif
