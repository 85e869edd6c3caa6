#pragma once
// A game test world with a fresh preference file in a temporary folder, the
// identity scramble table at offset 0 and the invariant culture.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/Progress/ProgressSettings.h"

namespace GameTests
{
class ProgressFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings at the given offset, with the identity table.
    static tovanix::ProgressSettings IdentitySettings(int offset);

    std::string m_Folder;
    std::string m_PrefsPath;
    // The engine's persistent data folder for this test: m_Folder + "/persistent".
    std::string m_PersistentFolder;
};

// The class name of the script exception the callable raises, or "" when none.
template <typename F>
std::string RaisedClassName(F&& callable)
{
    try
    {
        callable();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        return thrown.Exception()->GetClass()->m_Name;
    }
    return "";
}
} // namespace GameTests
