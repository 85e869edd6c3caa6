// The game's readers of outside text in its progress and online layers: one
// selector byte picks the reader, the rest of the input is the text.
//   0  TextTools::Unpack (a packed backup from the service or a file)
//   1  PrefsXml::LoadObject of a stored record (the preference file)
//   2  a stored offline request entry (the preference file)
//   3  every online adapter's answer handling, as success and as failure
// Each must give its documented failure for bad text; anything raised out of
// a reader other than the record loader's InvalidOperationException is a
// fault and ends the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/corlib/Exceptions.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Progress/WebRequestRunner.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
using tovanix::OnlineRequest;
using tovanix::OnlineServices;
using tovanix::Text;

std::string s_PreferenceFolder;

bool FuzzGameSetUp()
{
    GameTests::EnsureGameTestWorld();
    // One folder per process for the preference file.
    s_PreferenceFolder = FuzzMakeProcessFolder("game-progress");
    if (s_PreferenceFolder.empty())
        std::abort();
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open(s_PreferenceFolder + "/preferences.json");
    tovanix::ProgressSettings settings = tovanix::ProgressSettings::Defaults();
    settings.unpackLimit = 1u << 20;
    tovanix::ProgressSettings::Install(settings);
    return true;
}

void FuzzAnswers(bool success, Ref<System::String> text)
{
    Ref<OnlineRequest> request = New<OnlineRequest>();
    request->names = New<OnlineServices::NameList>();
    request->names->Add(Text("a"));
    request->names->Add(Text("b"));

    request->callback = Ref<System::Object>(OnlineServices::UploadCallback::FromLambda([](Ref<System::String>) {}));
    request->OnUpload(success, text);
    Ref<System::Object> result(OnlineServices::ResultCallback::FromLambda([](bool, Ref<System::String>) {}));
    request->callback = result;
    request->OnDownload(success, text);
    request->OnResult(success, text);
    request->callback =
        Ref<System::Object>(OnlineServices::ValuesCallback::FromLambda([](bool, Ref<corlib::JsonObject>) {}));
    request->OnValues(success, text);
    request->callback = Ref<System::Object>(OnlineServices::TimeCallback::FromLambda([](bool, int64_t) {}));
    request->OnServerTime(success, text);
    Ref<System::Object> flag(OnlineServices::FlagCallback::FromLambda([](bool) {}));
    request->callback = flag;
    request->OnFlag(success, text);
    request->OnSubmit(success, text);
    request->callback = Ref<System::Object>(OnlineServices::TableCallback::FromLambda([](Ref<corlib::JsonObject>) {}));
    request->OnTable(success, text);
    request->callback = Ref<System::Object>(OnlineServices::ListCallback::FromLambda([](Ref<corlib::JsonArray>) {}));
    request->OnList(success, text);
    request->callback = Ref<System::Object>(OnlineServices::DoneCallback::FromLambda([] {}));
    request->OnRecord(success, text);
}
} // namespace

// The script world starts once, before any input, so that what it keeps until
// exit is told apart from what an input allocates (the leak check's
// suppression names this function only).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzGameSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    Ref<System::String> text = Text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    switch (selector % 4)
    {
    case 0:
        tovanix::TextTools::Unpack(text);
        break;
    case 1:
        tovanix::SaveManager::SetString(Text("fuzz.record"), text);
        Try([&] { tovanix::PrefsXml::LoadObject(Text("fuzz.record"), TypeOf<tovanix::LevelStats>()); },
            Catch<System::InvalidOperationException>([] {}));
        break;
    case 2:
    {
        Ref<System::String> path, body, address;
        if (tovanix::WebRequestRunner::ReadStoredEntry(text, path, body, address))
            tovanix::WebRequestRunner::RefusedAddress(tovanix::Utf8(address) + tovanix::Utf8(path));
        break;
    }
    default:
        FuzzAnswers((selector & 4) != 0, text);
        break;
    }
    return 0;
}
