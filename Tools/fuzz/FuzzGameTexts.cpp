// The game's readers of files and texts anyone can edit: one selector byte
// picks the reader, the rest of the input is the text.
//   0  DatedPrefs::ParseDate (a stored date); a date it reads is written
//      and read again
//   1  FileTools::ReadLines of a file with the text
//   2  the simulated social service's list files (LoadList, LoadMap)
//   3  the settings file (ProgressSettings::Load)
// Each must give its documented failure for bad text; anything else raised
// out of a reader is a fault and ends the run.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/SocialSimulator.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
using tovanix::Text;

std::string s_GameTextFolder;

System::String* FuzzPersistentPath()
{
    return System::String::New((s_GameTextFolder + "/persistent").c_str());
}

tovanix::ProgressSettings FuzzSettings()
{
    tovanix::ProgressSettings settings = tovanix::ProgressSettings::Defaults();
    settings.unpackLimit = 1u << 20;
    return settings;
}

// Damaged text is expected to be logged; printing every line would slow the
// run down and bury a sanitizer's report. VELTO_FUZZ_LOG=1 shows them.
bool FuzzSwallowConsole(int, const char*, va_list)
{
    return false;
}

void FuzzGameTextsSetUp()
{
    GameTests::EnsureGameTestWorld();
    const char* showLog = std::getenv("VELTO_FUZZ_LOG");
    if (showLog == nullptr || showLog[0] != '1')
        SetConsolePrintCallback(&FuzzSwallowConsole);
    s_GameTextFolder = FuzzMakeProcessFolder("game-texts");
    if (s_GameTextFolder.empty())
        std::abort();
    std::filesystem::create_directories(s_GameTextFolder + "/persistent/" + tovanix::SocialSimulator::kFolder);
    ambrel::AddInternalCall("VeltoEngine.Application::get_persistentDataPath()", &FuzzPersistentPath);
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open(s_GameTextFolder + "/preferences.json");
    tovanix::ProgressSettings::Install(FuzzSettings());
}

void FuzzWrite(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

void FuzzDate(const std::string& text)
{
    std::time_t date = 0;
    if (!tovanix::DatedPrefs::ParseDate(text, date))
        return;
    std::time_t again = 0;
    if (!tovanix::DatedPrefs::ParseDate(tovanix::DatedPrefs::DateText(date), again))
        std::abort();
}

void FuzzReadLines(const std::string& text)
{
    const std::string path = s_GameTextFolder + "/persistent/lines.txt";
    FuzzWrite(path, text);
    if (tovanix::FileTools::ReadLines(Text(path)).GetObject() == nullptr)
        std::abort();
}

void FuzzSocialFiles(const std::string& text)
{
    using tovanix::SocialSimulator;
    FuzzWrite(s_GameTextFolder + "/persistent/" + SocialSimulator::kFolder + "/" + SocialSimulator::kFriendsFile, text);
    (void)SocialSimulator::LoadList(SocialSimulator::kFriendsFile);
    // A repeated player id is the map's documented refusal.
    Try([&] { (void)SocialSimulator::LoadMap(SocialSimulator::kFriendsFile); },
        Catch<System::InvalidOperationException>([] {}), Catch<System::ArgumentException>([] {}));
}

void FuzzSettingsFile(const std::string& text)
{
    const std::string path = s_GameTextFolder + "/settings.json";
    FuzzWrite(path, text);
    std::string error;
    if (!tovanix::ProgressSettings::Load(path, &error) && error.empty())
        std::abort();
    tovanix::ProgressSettings::Install(FuzzSettings());
}
} // namespace

// The script world starts once, before any input, so that what it keeps until
// exit is told apart from what an input allocates (the leak check's
// suppression names this function only).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzGameTextsSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4)
    {
    case 0:
        FuzzDate(text);
        break;
    case 1:
        FuzzReadLines(text);
        break;
    case 2:
        FuzzSocialFiles(text);
        break;
    default:
        FuzzSettingsFile(text);
        break;
    }
    return 0;
}
