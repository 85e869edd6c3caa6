#pragma once
// Free functions over NUL-terminated texts and engine strings. Every function
// that returns an engine string creates it under the String label unless its
// comment says otherwise. Case folding is ASCII only: A-Z become a-z and no
// other byte changes. Texts passed as const char* must not be null.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

// Formatting. PrintfToString cuts its output at 10239 characters;
// FormatToBuffer is the system vsnprintf and returns what it returns.
core::string PrintfToString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VPrintfToString(const char* format, va_list args);
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args);

core::string FormatInt(int32_t value);
core::string FormatUInt(uint32_t value);
core::string FormatInt64(int64_t value);
core::string FormatUInt64(uint64_t value);
core::string FormatDouble(double value);

// A byte count as short text: "511 B", "0.5 KB", "256.0 MB", "0.50 GB";
// "Unknown" for a negative count.
core::string FormatBytes(int64_t bytes);

// Decimal text after optional blanks and sign. Values beyond the range of
// int64_t saturate at its limits; a text without digits gives 0.
int64_t ParseIntText(const char* text);
// The system strtoull in base 10 (so "-1" wraps and overflow saturates).
uint64_t ParseUInt64Text(const char* text);
// [+|-]digits[.digits], no exponent, no leading blanks. The count of bytes read
// goes to consumed when given; a text without digits gives 0 and a count of 0
// (1 after a sign).
float ParseFloatText(const char* text, int* consumed = nullptr);

// Difference of the first differing bytes (as unsigned), 0 when equal.
int CompareStringsOrdinal(const char* a, const char* b);
int CompareStringsIgnoreCase(const char* a, const char* b);
// At most n bytes, stopping after a NUL in a.
int CompareIgnoreCaseN(const char* a, const char* b, size_t n);
bool StringStartsWith(const char* text, const char* prefix);
bool StringStartsWithIgnoreCase(const char* text, const char* prefix);
bool StringEndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool StringEndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

core::string ConcatCStrings(const char* a, const char* b);
core::string AppendCString(const core::string& text, const char* tail);
// a, then the separator only when a and b are both non-empty, then b. The
// result keeps a's label.
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);
// The text from the first to the last byte not in the set; empty when every
// byte is in it.
core::string TrimString(const core::string& text, const char* characters);

// Appends the non-empty pieces between separators to output. A maximum of 1
// appends the whole text; a maximum m of 2 or more stops after m - 1 pieces and
// appends the rest (from just after the separator that ended the last piece) as
// the final piece; 0 or less splits at every separator.
void SplitString(const core::string& text, char separator, dynamic_array<core::string>& output, int maximum = 0);
// The non-empty pieces of length characters at text.
dynamic_array<core::string> SplitString(const char* text, size_t length, char separator);

// Positions in text at or after (FindFirstNotOf) or at or before (the other two)
// the given one whose byte is not in / is in the set; -1 when there is none. An
// empty set matches at the start position. Positions past the end of the text
// start the backward searches at its last byte.
int FindFirstNotOf(const core::string& text, const char* set, size_t position = 0);
int FindLastNotOf(const core::string& text, const char* set, size_t position = core::string::npos);
int FindLastOf(const core::string& text, const char* set, size_t position = core::string::npos);

// Two lower-case hexadecimal digits per byte, high nibble first; no terminator.
void BytesToHex(const void* data, size_t count, char* output);
// Two characters per byte, without validation: '0'-'9' give 0-9, 'A'-'Z' give
// the character minus 55, anything else the character minus 87.
void HexToBytes(const char* text, size_t byteCount, void* output);

// 32 lower-case hexadecimal digits of 16 bytes, in memory order.
core::string HexOf16Bytes(const uint8_t* bytes);
// HexOf16Bytes of the four words as laid out in memory (little-endian).
core::string HexOfFourWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// 32 digits: each little-endian 32-bit word of the UUID as 8 digits, lowest
// nibble first.
core::string UuidToHex(const uint8_t* uuid);

// Modification time split in two words: the first holds bits 32-47 of the
// seconds (its upper half zero), the second the low 32 bits. Both zero mean
// "no time".
struct FileTime
{
    uint32_t secondsHigh;
    uint32_t secondsLow;
};

void ClearFileTime(FileTime& time);
void FileTimeFromSeconds(int64_t seconds, FileTime& time);
