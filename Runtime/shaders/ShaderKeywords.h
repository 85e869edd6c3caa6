#pragma once
// Shader keywords: names such as FOG_LINEAR that select program variants. Every
// name is interned once into the process-wide registry, which hands out indices
// 0..255 in order of first registration; the 32 builtin names come first, so
// their indices are fixed. Sets of keywords are KeywordBitSet values.
//
// The registry holds at most 256 names. A new name beyond that is refused: it
// answers kKeywordIgnored (255), logs the overflow once per text and registers
// nothing. Callers that build sets use TryIntern, which tells a refused name
// apart, so that a refused keyword never switches on the 256th real one.
//
// Threads: Intern and GetName may run on any thread (one reader-writer spin
// word); InitBuiltins and Cleanup on the main thread while nothing else uses it.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"

inline constexpr int32_t kMaxShaderKeywords = 256;
inline constexpr int32_t kKeywordIgnored = 255;
inline constexpr int32_t kBuiltinShaderKeywordCount = 32;

struct KeywordBitSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    void Set(int32_t index) { words[index >> 6] |= uint64_t(1) << (index & 63); }
    void Reset(int32_t index) { words[index >> 6] &= ~(uint64_t(1) << (index & 63)); }
    bool Test(int32_t index) const { return (words[index >> 6] >> (index & 63)) & 1u; }
    void Clear() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool Empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int32_t Count() const;
    KeywordBitSet& operator|=(const KeywordBitSet& other)
    {
        for (int i = 0; i < 4; ++i)
            words[i] |= other.words[i];
        return *this;
    }
    bool operator==(const KeywordBitSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};

namespace ShaderKeywordRegistry
{
void InitBuiltins();
void Cleanup();
// The index of name, registering it when new; kKeywordIgnored when the registry
// is full (logged once per text).
int32_t Intern(const char* name);
int32_t Intern(const core::string& name);
// Like Intern, but -1 for a name the full registry refused.
int32_t TryIntern(const char* name, size_t length);
// "" when no name has that index.
core::string GetName(int32_t index);
int32_t Count();
} // namespace ShaderKeywordRegistry

// Clears bits, then sets the bit of every space-separated keyword of text.
void ParseKeywordString(const char* text, KeywordBitSet& bits);
// The names of the set bits, sorted byte-wise.
void KeywordBitSetToNames(const KeywordBitSet& bits, std::vector<core::string>& names);
// The names joined by single spaces.
void JoinKeywordNames(const std::vector<core::string>& names, core::string& text);
