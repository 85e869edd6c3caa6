#pragma once
// Helpers of the shader tests: the registries brought up afresh, and blob
// entries built word by word.
#include <cstdint>
#include <string>
#include <vector>

// Creates the property-name table once and the tag and keyword registries anew,
// so fixed and first-new IDs are as after start-up.
void ResetShaderRegistriesForTests();

// Builds one blob entry in the stored layout.
struct BlobEntryBuilder
{
    std::vector<uint8_t> bytes;

    BlobEntryBuilder& Word(uint32_t value);
    BlobEntryBuilder& Text(const std::string& text);
    BlobEntryBuilder& Bytes(const std::vector<uint8_t>& data);
    // Version, type and the four reserved words.
    BlobEntryBuilder& Header(uint32_t type);
};

// A blob of the given entries: count, table, entries.
std::vector<uint8_t> MakeBlob(const std::vector<std::vector<uint8_t>>& entries);
