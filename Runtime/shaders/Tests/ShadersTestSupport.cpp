/*
 * Resets shared shader registries between tests and assembles program blobs in memory. The
 * builder's methods append to one byte vector and return the builder for chaining; all of them
 * write their numbers through Word, and MakeBlob joins finished entries behind an offset table.
 */
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/ShaderTags.h"

void ResetShaderRegistriesForTests()
{
    RunRuntimeInitCallbacks(); // makes the set of messages logged once
    ClearLoggedMessages();
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    // Cleaned up before it is initialised, so that no tags from an earlier test remain.
    ShaderTagRegistry::Cleanup();
    ShaderTagRegistry::Initialize();
}

BlobEntryBuilder& BlobEntryBuilder::Word(uint32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
    return *this;
}

// The stored length leaves out the zero padding: "abcde" gives 5, five characters and three zeros.
BlobEntryBuilder& BlobEntryBuilder::Text(const std::string& text)
{
    Word(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return *this;
}

BlobEntryBuilder& BlobEntryBuilder::Bytes(const std::vector<uint8_t>& data)
{
    Word(static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return *this;
}

BlobEntryBuilder& BlobEntryBuilder::Header(uint32_t type)
{
    return Word(kGpuProgramBlobVersion).Word(type).Word(0).Word(0).Word(0).Word(0);
}

std::vector<uint8_t> MakeBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    BlobEntryBuilder blob;
    blob.Word(static_cast<uint32_t>(entries.size()));
    // Offsets count from the blob's start. Two entries put the first at 4 + 8 x 2 = 20.
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(entries.size());
    for (const auto& entry : entries)
    {
        blob.Word(offset).Word(static_cast<uint32_t>(entry.size()));
        offset += static_cast<uint32_t>(entry.size());
    }
    for (const auto& entry : entries)
        blob.bytes.insert(blob.bytes.end(), entry.begin(), entry.end());
    return blob.bytes;
}
