#include "Scripts/Game/Progress/SocialPlatform.h"

#include "Platform/plugins/GameCenter.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialRequest.h"

namespace tovanix
{
// ---- the local user ----

bool SocialLocalUser::get_authenticated()
{
    return plugins::GameCenter::Backend().IsAuthenticated();
}

Ref<System::String> SocialLocalUser::get_id()
{
    return Text(plugins::GameCenter::Backend().PlayerId());
}

Ref<System::String> SocialLocalUser::get_userName()
{
    return Text(plugins::GameCenter::Backend().PlayerAlias());
}

void SocialLocalUser::Authenticate(Ref<Completion> completion)
{
    Ref<SocialLocalUser> self(this);
    if (get_authenticated())
    {
        if (completion.GetObject() != nullptr)
            completion->Invoke(true);
        return;
    }
    const bool first = self->waiting.GetObject() == nullptr;
    if (first)
        self->waiting = New<CompletionList>();
    if (completion.GetObject() != nullptr)
        self->waiting->Add(completion);
    if (!first)
        return; // the platform is already asked
    auto& events = GameCenterEvents::Events();
    events.Authenticated.Add(IDEVENT_LISTENER(IDEvent<>, SocialLocalUser, OnAuthenticated, self));
    events.AuthenticationFailed.Add(
        IDEVENT_LISTENER(IDEvent<Ref<System::String>>, SocialLocalUser, OnAuthenticationFailed, self));
    plugins::GameCenter::Backend().SignIn(true);
}

void SocialLocalUser::OnAuthenticated()
{
    Finish(true);
}

void SocialLocalUser::OnAuthenticationFailed(Ref<System::String>)
{
    Finish(false);
}

void SocialLocalUser::Finish(bool success)
{
    Ref<SocialLocalUser> self(this);
    auto& events = GameCenterEvents::Events();
    events.Authenticated.Remove(IDEVENT_LISTENER(IDEvent<>, SocialLocalUser, OnAuthenticated, self));
    events.AuthenticationFailed.Remove(
        IDEVENT_LISTENER(IDEvent<Ref<System::String>>, SocialLocalUser, OnAuthenticationFailed, self));
    // A completion may ask again: the list is taken before any is called.
    Ref<CompletionList> due = self->waiting;
    self->waiting = nullptr;
    if (due.GetObject() == nullptr)
        return;
    for (int32_t index = 0; index < due->Count(); ++index)
        (*due)[index]->Invoke(success);
}

void SocialLocalUser::DescribeClass(ambrel::ClassBuilder<SocialLocalUser>& c)
{
    c.VELTO_FIELD(SocialLocalUser, waiting, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(SocialLocalUser, get_authenticated)
        .VELTO_METHOD(SocialLocalUser, get_id)
        .VELTO_METHOD(SocialLocalUser, get_userName)
        .VELTO_METHOD(SocialLocalUser, Authenticate)
        .VELTO_METHOD(SocialLocalUser, OnAuthenticated)
        .VELTO_METHOD(SocialLocalUser, OnAuthenticationFailed);
}

// ---- the platform ----

Ref<SocialLocalUser> ActiveSocialPlatform::LocalUser()
{
    StaticFields& statics = Statics<ActiveSocialPlatform>();
    if (statics.localUser.GetObject() == nullptr)
        statics.localUser = New<SocialLocalUser>();
    return statics.localUser;
}

void ActiveSocialPlatform::DescribeClass(ambrel::ClassBuilder<ActiveSocialPlatform>& c)
{
    c.StaticField("localUser", &s_Statics.localUser, ambrel::kFieldPrivate)
        .VELTO_METHOD(ActiveSocialPlatform, LocalUser);
}

// ---- the back end ----

bool EngineSocialCenter::IsAuthenticated()
{
    return ActiveSocialPlatform::LocalUser()->get_authenticated();
}

Ref<System::String> EngineSocialCenter::LocalPlayerId()
{
    return ActiveSocialPlatform::LocalUser()->get_id();
}

Ref<System::String> EngineSocialCenter::LocalPlayerName()
{
    return ActiveSocialPlatform::LocalUser()->get_userName();
}

void EngineSocialCenter::Authenticate()
{
    Ref<EngineSocialCenter> self(this);
    ActiveSocialPlatform::LocalUser()->Authenticate(
        System::Action<bool>::Create<&EngineSocialCenter::OnLocalUserAuthenticated>(self));
}

void EngineSocialCenter::OnLocalUserAuthenticated(bool success)
{
    if (success)
        Events().SignedIn.Raise();
    else
        Events().SignInFailed.Raise(Text(""));
}

void EngineSocialCenter::DescribeClass(ambrel::ClassBuilder<EngineSocialCenter>& c)
{
    c.Parent<SocialCenter>().VELTO_METHOD(EngineSocialCenter, OnLocalUserAuthenticated);
}
} // namespace tovanix
