// velto_player_game_center_script: the engine's player with the engine's
// script image and a test script that signs the local player in to the game
// centre twice once the engine runs: first on this platform as it is (no
// game centre: the answer comes before the sign-in call returns), then with
// the scripted game centre installed, whose answer comes on a game-centre
// thread and reaches the script through the player loop's result delivery in
// a later frame. It prints, with the tick of each line:
//   game centre script: tick N signing in
//   game centre script: tick N answered 0 GameCenter is not supported
//   game centre script: tick N sign-in returned
//   game centre script: tick M signing in with a game centre
//   game centre script: tick M sign-in returned
//   game centre script: tick K the game centre answered on its thread
//   game centre script: tick L answered 1 null, player Ada G:1
// The ctest check reads the lines. Options and exit status are the player's.
#include <cstdio>
#include <string>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/kit/test/FakeGameKit.h"
#include "Runtime/platform/InputManager.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
using VeltoEngine::SocialPlatforms::PlayerAccount;
using VeltoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

int g_Step = 0;
kit::FakeGameKit g_GameKit;

void Say(const std::string& text)
{
    std::printf("game centre script: tick %ld %s\n", PlayerTickCount(), text.c_str());
    std::fflush(stdout);
}

std::string Text(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : "null";
}

void SignIn()
{
    Ref<GameCenterPlatform> platform = New<GameCenterPlatform>();
    platform->AuthenticatePlayerWithError(
        Ref<PlayerAccount>(), GameCenterPlatform::AuthenticateCallback::FromLambda(
                                  [](bool ok, Ref<System::String> error)
                                  {
                                      std::string line = std::string("answered ") + (ok ? "1 " : "0 ") + Text(error);
                                      if (ok)
                                      {
                                          Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
                                          line +=
                                              ", player " + Text(player->displayName) + " " + Text(player->playerId);
                                      }
                                      Say(line);
                                  }));
}

void OnTick(long)
{
    switch (g_Step)
    {
    case 0:
        // The data folder lists no assemblies: the engine's is opened here,
        // as a script manager would at start-up.
        if (InputManagerInstance() == nullptr || RuntimeApiDomainGet() == nullptr ||
            RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") == nullptr)
            return;
        Say("signing in");
        SignIn();
        Say("sign-in returned");
        break;
    case 1:
        g_GameKit.SetAnswersAtOnce(false);
        g_GameKit.playerID = "G:1";
        g_GameKit.alias = "Ada";
        kit::SetSharedGameKit(&g_GameKit);
        Say("signing in with a game centre");
        SignIn();
        Say("sign-in returned");
        break;
    case 2:
    {
        kit::FakeGameKitThread thread;
        g_GameKit.RunAll(&thread);
        Say("the game centre answered on its thread");
        break;
    }
    default:
        return;
    }
    ++g_Step;
}
} // namespace

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage())
        return 1;
    SetPlayerTickObserver(&OnTick);
    const int status = RunPlayer(argc, argv);
    kit::SetSharedGameKit(nullptr);
    return status;
}
