/*
 * Answers identity questions from the engine's current local player, looked up afresh on each
 * call, so a change of active platform or user shows at once. Authenticate and
 * OnLocalUserAuthenticated share signInsWaiting: the first counts requests into it, the second
 * empties it and raises one event for each request counted.
 */
#include "Scripts/Game/Progress/SocialPlatform.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"

namespace tovanix
{
namespace
{
using VeltoEngine::SocialPlatforms::IPlayerAccount;
using VeltoEngine::SocialPlatforms::IPlayerProfile;
using VeltoEngine::SocialPlatforms::SocialApi;

// The engine's local player, as the social service hands it out.
Ref<IPlayerAccount> LocalUser()
{
    return SocialApi::GetActive()->get_localUser();
}
} // namespace

bool EngineSocialCenter::IsAuthenticated()
{
    return LocalUser()->get_authenticated();
}

Ref<System::String> EngineSocialCenter::LocalPlayerId()
{
    return Cast<IPlayerProfile>(LocalUser())->get_id();
}

Ref<System::String> EngineSocialCenter::LocalPlayerName()
{
    return Cast<IPlayerProfile>(LocalUser())->get_userName();
}

void EngineSocialCenter::Authenticate()
{
    Ref<EngineSocialCenter> self(this);
    // The count goes up before the platform is called, because the answer may come inside that
    // call. Three requests made before the answer leave the count at 3, cause one platform call
    // and get three events.
    if (self->signInsWaiting++ > 0)
        return; // the platform is already asked
    LocalUser()->Authenticate(System::Action<bool>::Create<&EngineSocialCenter::OnLocalUserAuthenticated>(self));
}

void EngineSocialCenter::OnLocalUserAuthenticated(bool success)
{
    Ref<EngineSocialCenter> self(this);
    // A listener may ask again: the count is taken before any is told.
    const int32_t due = self->signInsWaiting;
    self->signInsWaiting = 0;
    for (int32_t i = 0; i < due; ++i)
    {
        if (success)
            Events().SignedIn.Raise();
        else
            Events().SignInFailed.Raise(Text(""));
    }
}

void EngineSocialCenter::DescribeClass(ambrel::ClassBuilder<EngineSocialCenter>& c)
{
    c.Parent<SocialCenter>()
        .VELTO_FIELD(EngineSocialCenter, signInsWaiting, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(EngineSocialCenter, OnLocalUserAuthenticated);
}
} // namespace tovanix
