#pragma once
// Engine version numbers such as "5.6.3f1": major, minor, patch, release type
// (a, b, f, p, x) and release number. Data written by an older engine can be
// refused by comparing versions.
#include <cstdint>

class EngineVersion
{
public:
    enum ReleaseType : int32_t
    {
        kAlpha = 0,        // "a"
        kBeta = 1,         // "b"
        kFinal = 2,        // "f"
        kPatch = 3,        // "p"
        kExperimental = 4, // "x"
    };

    EngineVersion() = default;
    explicit EngineVersion(const char* text) { Parse(text); }

    // Fills the five fields from text. A malformed text logs an error and stops:
    // fields read so far keep their values, the rest stay 0. A missing release
    // type means "f"; "x" ends the text. Letters are read without regard to case
    // and characters after the release number are ignored.
    void Parse(const char* text);

    // Compares major, minor, patch, release type and release number in turn.
    bool operator<(const EngineVersion& other) const;

    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Patch = 0;
    int32_t m_ReleaseType = 0;
    int32_t m_ReleaseNumber = 0;
};

extern const char* const kEngineVersionText;
// kEngineVersionText parsed by a static initialiser.
extern const EngineVersion CurrentEngineVersion;
