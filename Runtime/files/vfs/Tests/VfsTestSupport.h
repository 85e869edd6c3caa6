#pragma once
// Helpers for the file-system tests: a temporary folder removed with everything
// in it, and a fixture that makes sure the allocators and the file system root
// exist. The root lives for the whole test run; tests undo their mounts.
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/AllocationManager.h"

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/velto-vfs-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        if (!m_Path.empty())
            ::nftw(m_Path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string Join(const std::string& name) const { return m_Path + "/" + name; }

private:
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
    {
        std::remove(path);
        return 0;
    }

    std::string m_Path;
};

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool PathIsPresent(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

class VfsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreateFileSystemRoot();
        ASSERT_FALSE(m_Temp.Path().empty());
    }

    FileSystemRoot& Root() { return *FileSystemInstance(); }

    TempFolder m_Temp;
};
