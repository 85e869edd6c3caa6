#pragma once
// The game's progress and online settings: the save manager's scramble table
// and initial offset, the two signing secrets, the web service's base address
// and the cap on unpacked text. They come from the game's settings file, never
// from source or logs; until one is loaded (and in tests that install their
// own) the identity table, offset 0, empty secrets and no base address hold.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovanix
{
struct ProgressSettings
{
    // Indexed by the plain code 0..126; entries 32..126 are a permutation of
    // 32..126 (entries below 32 are unused).
    std::array<uint8_t, 127> scrambleTable{};
    uint8_t initialOffset = 0; // 0..95
    std::string requestSecret;
    std::string digestSecret;
    // Where requests go when the caller names no address. Empty: none set,
    // and requests without an address fail.
    std::string baseUrl;
    // The most bytes TextTools::Unpack will produce.
    size_t unpackLimit = 16u << 20;
    // The cloud bridge's backend: the platform key-value store (false) or the
    // simulated remote store ("cloudBackend": "simulated").
    bool simulatedCloud = false;
    // Seconds a web request may take before its runner gives it up, and the
    // longest a new request waits for the resent ones before it.
    float requestTimeout = 30.0f;
    // The most bytes the answer to one web request may have; a longer one
    // fails without being held whole (the unpacked text's cap by default).
    uint64_t answerLimit = 16u << 20;

    static ProgressSettings Defaults();
    // Reads the settings file (a JSON object: "scrambleTable" (95 numbers, the
    // values of the codes 32..126), "initialOffset", "requestSecret",
    // "digestSecret", "baseUrl", "unpackLimit", "cloudBackend", "requestTimeout"
    // (seconds, above 0), "answerLimit" (bytes, above 0, at most INT64_MAX); each optional).
    // Answers false
    // and changes nothing for an unreadable file, bad JSON, a table that is
    // not a permutation of 32..126, or an offset outside 0..95. The error text
    // never holds the file's contents.
    static bool Load(const std::string& path, std::string* error = nullptr);
    // The game program's option "-settings <file>": Load of that file.
    // Without the option nothing changes and the answer is true; the option
    // without a file name, or a file Load refuses, answers false.
    static bool LoadFromArguments(int argc, const char* const* argv, std::string* error = nullptr);
    static void Install(const ProgressSettings& settings);
    static const ProgressSettings& Current();
    // The inverse of the current table.
    static const std::array<uint8_t, 127>& UnscrambleTable();
};
} // namespace tovanix
