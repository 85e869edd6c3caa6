/*
 * Gives each test its own temporary folder with a preference file and a persistent data folder,
 * and puts the shared state back afterwards. The engine's data path call is answered from a
 * file-level string that SetUp refreshes, so game code running under the fixture sees the current
 * test's folder. TearDown closes the preferences before it deletes the folder they live in.
 */
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/TextCodec.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
namespace
{
std::string s_ProgressPersistentFolder;

System::String* ProgressPersistentPath()
{
    return System::String::New(s_ProgressPersistentFolder.c_str());
}
} // namespace

void ProgressFixture::SetUp()
{
    EnsureGameTestWorld();
    // The engine call is replaced once per process; later tests merely change the string it reads.
    static bool s_Hooks = []
    {
        ambrel::AddInternalCall("VeltoEngine.Application::get_persistentDataPath()", &ProgressPersistentPath);
        return true;
    }();
    (void)s_Hooks;
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/tovanix-progress-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_Folder = folder;
    m_PrefsPath = m_Folder + "/preferences.json";
    m_PersistentFolder = m_Folder + "/persistent";
    std::filesystem::create_directory(m_PersistentFolder);
    s_ProgressPersistentFolder = m_PersistentFolder;
    // The file is written when a test flushes, never on a timer.
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open(m_PrefsPath);
    tovanix::ProgressSettings::Install(IdentitySettings(0));
    corlib::SetCurrentCulture(corlib::CultureKind::Invariant);
}

void ProgressFixture::TearDown()
{
    kit::UserDefaults::Standard().Close();
    kit::UserDefaults::Standard().SetScheduler(nullptr);
    tovanix::ProgressSettings::Install(tovanix::ProgressSettings::Defaults());
    corlib::SetCurrentCulture(corlib::CultureKind::Invariant);
    // With an error code, remove_all reports failure without throwing, so leftovers on disk don't
    // fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

tovanix::ProgressSettings ProgressFixture::IdentitySettings(int offset)
{
    tovanix::ProgressSettings settings = tovanix::ProgressSettings::Defaults();
    settings.initialOffset = static_cast<uint8_t>(offset);
    return settings;
}
} // namespace GameTests
