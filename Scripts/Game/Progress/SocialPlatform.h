#pragma once
// The engine's social platform as the game sees it, in its least form over
// the game-centre plug-in: ActiveSocialPlatform::LocalUser is the local
// player (created on first use, one per run) with its signed-in state, id,
// name and an authenticate call that answers a completion with true or false.
// Completions asked for while the platform is already signing in wait for the
// same answer (one platform call); each is called once. Off the device the
// plug-in answers every sign-in with a failure in a later frame.
//
// EngineSocialCenter is the game-centre back end over that local user: sign-in
// state, identity and sign-in only; everything else keeps the base answers.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Progress/SocialCenter.h"

namespace tovanix
{
class SocialLocalUser : public System::Object
{
public:
    using Completion = System::Action<bool>;
    using CompletionList = System::Collections::Generic::List<Completion>;

    // Completions waiting for the platform's answer; null while none waits.
    Ref<CompletionList> waiting;

    bool get_authenticated();
    Ref<System::String> get_id();
    Ref<System::String> get_userName();
    // Signed in already: the completion is called at once with true.
    void Authenticate(Ref<Completion> completion);

    void OnAuthenticated();
    void OnAuthenticationFailed(Ref<System::String> error);
    static void DescribeClass(ambrel::ClassBuilder<SocialLocalUser>& c);

private:
    void Finish(bool success);
};

class ActiveSocialPlatform : public System::Object
{
public:
    static Ref<SocialLocalUser> LocalUser();

    struct StaticFields
    {
        Ref<SocialLocalUser> localUser;
    };
    static inline StaticFields s_Statics;
    static void DescribeClass(ambrel::ClassBuilder<ActiveSocialPlatform>& c);
};

class EngineSocialCenter : public SocialCenter
{
public:
    bool IsAuthenticated() override;
    Ref<System::String> LocalPlayerId() override;
    Ref<System::String> LocalPlayerName() override;
    // Asks the local user to sign in: SignedIn on success, SignInFailed with
    // the empty text on failure.
    void Authenticate() override;
    void OnLocalUserAuthenticated(bool success);
    static void DescribeClass(ambrel::ClassBuilder<EngineSocialCenter>& c);
};
} // namespace tovanix
