#pragma once
// EngineSocialCenter is the game-centre back end over the engine's social
// platform: its local player (SocialApi's local user) gives the sign-in state,
// identity and the sign-in itself; everything else keeps the base answers.
// Sign-ins asked for while one is under way wait for the same answer (one
// platform call), and each is answered once. Off the device the engine's game
// centre answers every sign-in with a failure inside the call. Main thread
// only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/Game/Progress/SocialCenter.h"

namespace tovanix
{
class EngineSocialCenter : public SocialCenter
{
public:
    bool IsAuthenticated() override;
    Ref<System::String> LocalPlayerId() override;
    Ref<System::String> LocalPlayerName() override;
    // Asks the local player to sign in: SignedIn on success, SignInFailed
    // with the empty text on failure, once for every request.
    void Authenticate() override;
    void OnLocalUserAuthenticated(bool success);
    static void DescribeClass(ambrel::ClassBuilder<EngineSocialCenter>& c);

    // Sign-ins waiting for the platform's answer.
    int32_t signInsWaiting = 0;
};
} // namespace tovanix
