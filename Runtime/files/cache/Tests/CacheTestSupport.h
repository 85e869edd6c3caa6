#pragma once
// Files of known bytes in a temporary folder, with the file system root and the
// asynchronous reader running for the test.
#include <string>

#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

// Byte i of the test files.
inline uint8_t CacheTestByte(size_t i)
{
    return static_cast<uint8_t>(i * 31 + i / 256);
}

inline void WritePatternFile(const std::string& path, size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(CacheTestByte(i));
    WriteTextFile(path, bytes);
}

class CacheTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        AsyncReadManager::Initialize();
    }
    void TearDown() override { AsyncReadManager::Shutdown(); }

    AsyncReadManager& Manager() { return *GetAsyncReadManager(); }
};
