// The playable natives through declarations of the script side's shape: the
// handle check every one of them makes first, the name hash, the controller
// playable's parameters with their warnings, layers and parameter list, and
// the clip infos refilled into a script list in place. The controller playable
// is the walker Animator's own (Idle and Move, layer "Base", float "Speed" 2.5
// and trigger "Go").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationPlayable.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "artifacts/generated/common/runtime/Tests/AnimatorWalkerFixture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using ClipInfoList = System::Collections::Generic::List<VeltoEngine::AnimatorClipInfo>;
using ControllerValue = VeltoEngine::Experimental::Director::AnimatorControllerPlayable;

// Both arguments must be string literals, since the name is joined by the compiler from adjacent
// literals. The extra argument types bring their own leading comma, or are "" when the handle is
// the only one: "AnimationClipPlayable::INTERNAL_CALL_SetSpeed" with ",System.Single" ends in
// "PlayableHandle&,System.Single)".
#define DIRECTOR_NATIVE(member, arguments)                                                                             \
    "VeltoEngine.Experimental.Director." member "(VeltoEngine.Experimental.Director.PlayableHandle&" arguments ")"
// Fits only natives whose first argument is the handle. StringToHash and
// GetAnimatorClipInfoInternal start otherwise, so their signatures are written out in full where
// they are used.
#define CONTROLLER_NATIVE(member, arguments) DIRECTOR_NATIVE("AnimatorControllerPlayable::" member, arguments)

// F is the C++ shape of the call and the name is the script signature; nothing here compares the
// two, so they must be kept in step by hand. System.Boolean crosses as int32_t, System.Single as
// float and a by-reference argument as a pointer.
template <typename F>
InternalCall<F>& PlayableNative(const char* name)
{
    // One cell per name and signature for the whole program.
    static std::vector<std::pair<std::string, std::unique_ptr<InternalCall<F>>>> s_Cells;
    // Compares the text, not the pointer, so equal names from different literals share a cell. The
    // vector belongs to one F: the same name asked for with another shape gets a cell of its own
    // in another vector.
    for (auto& [known, cell] : s_Cells)
        if (known == name)
            return *cell;
    // The cell sits behind a unique_ptr, so its address holds when the vector grows. The tests
    // keep several of these references while later lookups add more cells.
    s_Cells.emplace_back(name, std::make_unique<InternalCall<F>>(name));
    return *s_Cells.back().second;
}

// Scripts pass their own handle value, with the engine handle's two fields.
using ScriptSideHandle = VeltoEngine::Experimental::Director::PlayableHandle;
using PlayableH = ScriptSideHandle*;

// Takes a snapshot: the node pointer is shared and the version copied, so a later change of the
// node's version leaves this value stale. It owns nothing, and the caller must keep it alive while
// a native has its address.
ScriptSideHandle ScriptSide(const PlayableHandle& handle)
{
    return ScriptSideHandle{handle.node, static_cast<int32_t>(handle.version)};
}
using PlayableS = System::String*;

System::String* PlayableText(const char* text)
{
    return System::String::New(text);
}

// Adds to the walker fixture the Animator's own controller playable and a script-side handle to
// it, so that a test body can call a native with &m_Handle straight away.
class ControllerPlayableNativesTest : public AnimatorWalkerTest
{
protected:
    void SetUp() override
    {
        AnimatorWalkerTest::SetUp();
        Load(true);
        // The playable is asked for after Load(true), and the handle is taken from it last, so
        // these steps have to stay in this order.
        m_Playable = m_Animator->GetControllerPlayable();
        // A fatal failure here returns before the null pointer is used on the next line, and gtest
        // then skips the test body, so the tests may use m_Playable without a check.
        ASSERT_NE(m_Playable, nullptr);
        m_Handle = ScriptSide(m_Playable->GetHandle());
    }
    // Runs the controller's state machine for a step of no time.
    void Step() { AnimatorWalkerTest::Step(*m_Playable, 0.0); }

    // Borrowed from the Animator; the fixture never destroys it.
    AnimatorControllerPlayable* m_Playable = nullptr;
    ScriptSideHandle m_Handle;
};

TEST(StringToHashTest, BothFormsGiveTheCrcOfTheUtf8BytesUpToTheFirstZero)
{
    // Tests without the walker fixture make this call themselves, before their first native or
    // script string.
    EnsureIcallWorld();
    auto& animatorForm = PlayableNative<int32_t(PlayableS)>("VeltoEngine.Animator::StringToHash(System.String)");
    auto& playableForm = PlayableNative<int32_t(PlayableS)>(
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::StringToHash(System.String)");
    struct Case
    {
        const char16_t* name; // null for a null string
        // Counted in UTF-16 units and passed on explicitly, because a search for the terminator
        // would cut u"Idle\0Run" to 4 units and the case would no longer put a zero inside the
        // string.
        int32_t length;
        int32_t hash;
    };
    // The literal is the UTF-8 spelling of the accented case below: 5 bytes for 3 UTF-16 units. A
    // hash taken over the UTF-16 units, or over one byte for each character, would differ. The
    // cast gives the signed type that the natives return.
    const int32_t accented = static_cast<int32_t>(AnimatorTestHash("\xc3\xa9t\xc3\xa9"));
    // "Idle" and "Idle\0Run" expect the same number, as hashing stops at the zero. The empty and
    // the null string both expect 0, so a null name must give a value and not raise.
    const Case cases[] = {
        {u"Idle", 4, 2081823275}, {u"Jump", 4, 125937960},       {u"Base Layer", 10, 756556552},  {u"", 0, 0},
        {nullptr, 0, 0},          {u"Idle\0Run", 8, 2081823275}, {u"\u00e9t\u00e9", 3, accented},
    };
    for (const Case& c : cases)
    {
        // A null case hands the native a null string reference, not an empty string.
        System::String* name = c.name != nullptr ? System::String::NewUtf16(c.name, c.length) : nullptr;
        EXPECT_EQ(animatorForm(name), c.hash) << c.length;
        EXPECT_EQ(playableForm(name), c.hash) << c.length;
    }
}

// Every playable native with the further arguments it takes; the handle is
// the one under test.
std::vector<std::pair<const char*, std::function<void(PlayableH)>>> EveryPlayableNative()
{
    // Static, so the captureless lambdas below can name them and their addresses stay good after
    // this function has returned. The getter and the setter of a pair share one value, which has
    // no meaning for the tests.
    static Vector3f vector;
    static Quaternionf rotation;
    // Each entry pairs a label for failure messages with a closure that fills in the other
    // arguments and drops the result. The native is looked up when the closure runs, not when the
    // list is built. A new playable native needs an entry here to be covered by the handle check
    // and by the run on a live handle.
    return {
        {"GetAnimationClip",
         [](PlayableH h)
         {
             PlayableNative<VeltoEngine::Object*(PlayableH)>(
                 DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_GetAnimationClip", ""))(h);
         }},
        {"GetSpeed",
         [](PlayableH h) {
             PlayableNative<float(PlayableH)>(DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_GetSpeed", ""))(h);
         }},
        {"SetSpeed",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, float)>(
                 DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_SetSpeed", ",System.Single"))(h, 1.0f);
         }},
        {"GetApplyFootIK",
         [](PlayableH h) {
             PlayableNative<int32_t(PlayableH)>(
                 DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_GetApplyFootIK", ""))(h);
         }},
        {"SetApplyFootIK",
         [](PlayableH h)
         {
             // The Boolean goes in as the int32_t 1, not as a C++ bool; the getters for flags
             // return int32_t in the same way.
             PlayableNative<void(PlayableH, int32_t)>(
                 DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_SetApplyFootIK", ",System.Boolean"))(h, 1);
         }},
        {"GetRemoveStartOffset",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH)>(
                 DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_GetRemoveStartOffset", ""))(h);
         }},
        {"SetRemoveStartOffset",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t)>(
                 DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_SetRemoveStartOffset", ",System.Boolean"))(h, 1);
         }},
        {"GetPosition",
         [](PlayableH h)
         {
             // The vector is an output here and an input in the SetPosition entry below, yet both
             // cross as Vector3f*, because the script side passes them by reference.
             PlayableNative<void(PlayableH, Vector3f*)>(DIRECTOR_NATIVE(
                 "AnimationOffsetPlayable::INTERNAL_CALL_GetPosition", ",VeltoEngine.Vector3&"))(h, &vector);
         }},
        {"SetPosition",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, Vector3f*)>(DIRECTOR_NATIVE(
                 "AnimationOffsetPlayable::INTERNAL_CALL_SetPosition", ",VeltoEngine.Vector3&"))(h, &vector);
         }},
        {"GetRotation",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, Quaternionf*)>(DIRECTOR_NATIVE(
                 "AnimationOffsetPlayable::INTERNAL_CALL_GetRotation", ",VeltoEngine.Quaternion&"))(h, &rotation);
         }},
        {"SetRotation",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, Quaternionf*)>(DIRECTOR_NATIVE(
                 "AnimationOffsetPlayable::INTERNAL_CALL_SetRotation", ",VeltoEngine.Quaternion&"))(h, &rotation);
         }},
        {"GetAnimatorControllerInternal",
         [](PlayableH h)
         {
             PlayableNative<VeltoEngine::Object*(PlayableH)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetAnimatorControllerInternal", ""))(h);
         }},
        {"GetLayerCountInternal", [](PlayableH h)
         { PlayableNative<int32_t(PlayableH)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerCountInternal", ""))(h); }},
        {"GetLayerNameInternal",
         [](PlayableH h)
         {
             PlayableNative<PlayableS(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerNameInternal", ",System.Int32"))(h, 0);
         }},
        {"GetLayerIndexInternal",
         [](PlayableH h)
         {
             // "Base" is the walker controller's layer, so on the live handle this lookup finds
             // something. The string is made inside the closure, anew on each call.
             PlayableNative<int32_t(PlayableH, PlayableS)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerIndexInternal", ",System.String"))(h, PlayableText("Base"));
         }},
        {"GetLayerWeightInternal",
         [](PlayableH h)
         {
             PlayableNative<float(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerWeightInternal", ",System.Int32"))(h, 0);
         }},
        {"SetLayerWeightInternal",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t, float)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_SetLayerWeightInternal", ",System.Int32,System.Single"))(h, 0, 1.0f);
         }},
        {"GetCurrentAnimatorStateInfoInternal",
         [](PlayableH h)
         {
             // The state info comes back by value, so the C++ struct is part of the signature that
             // F has to match.
             PlayableNative<VeltoEngine::AnimatorStateInfo(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal", ",System.Int32"))(h, 0);
         }},
        {"GetNextAnimatorStateInfoInternal",
         [](PlayableH h)
         {
             PlayableNative<VeltoEngine::AnimatorStateInfo(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetNextAnimatorStateInfoInternal", ",System.Int32"))(h, 0);
         }},
        {"GetAnimatorTransitionInfoInternal",
         [](PlayableH h)
         {
             PlayableNative<VeltoEngine::AnimatorTransitionInfo(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetAnimatorTransitionInfoInternal", ",System.Int32"))(h, 0);
         }},
        {"GetCurrentAnimatorClipInfoInternal",
         [](PlayableH h)
         {
             PlayableNative<System::Array*(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal", ",System.Int32"))(h, 0);
         }},
        {"GetNextAnimatorClipInfoInternal",
         [](PlayableH h)
         {
             PlayableNative<System::Array*(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetNextAnimatorClipInfoInternal", ",System.Int32"))(h, 0);
         }},
        {"GetAnimatorClipInfoInternal",
         [](PlayableH h)
         {
             // The Ref keeps the list alive until the call is over.
             Ref<ClipInfoList> list = New<ClipInfoList>();
             // The handle comes second here, after a reference to the controller value, which is
             // passed as null. The macros would put the handle first, hence the name in full.
             PlayableNative<void(ControllerValue*, PlayableH, int32_t, int32_t, System::Object*)>(
                 "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_"
                 "GetAnimatorClipInfoInternal("
                 "VeltoEngine.Experimental.Director.AnimatorControllerPlayable&,"
                 "VeltoEngine.Experimental.Director.PlayableHandle&,System.Int32,System.Boolean,System.Object)")(
                 nullptr, h, 0, 1, list.Get());
         }},
        {"GetAnimatorClipInfoCountInternal",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, int32_t, int32_t)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_GetAnimatorClipInfoCountInternal", ",System.Int32,System.Boolean"))(h, 0, 1);
         }},
        {"ResolveHashInternal",
         [](PlayableH h)
         {
             // Where a native takes a hash, the list passes a plain 1. The tests that walk the
             // list don't look at the result, only at whether the call raises or returns.
             PlayableNative<PlayableS(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_ResolveHashInternal", ",System.Int32"))(h, 1);
         }},
        {"IsInTransitionInternal",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_IsInTransitionInternal", ",System.Int32"))(h, 0);
         }},
        {"GetParameterCountInternal", [](PlayableH h)
         { PlayableNative<int32_t(PlayableH)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetParameterCountInternal", ""))(h); }},
        {"GetParametersArrayInternal",
         [](PlayableH h) {
             PlayableNative<System::Array*(PlayableH)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetParametersArrayInternal", ""))(h);
         }},
        {"CrossFadeInFixedTimeInternal",
         [](PlayableH h)
         {
             // The argument shape is the same as for CrossFadeInternal below; only the member name
             // tells the two natives apart, so a slip in the name would still compile and run.
             PlayableNative<void(PlayableH, int32_t, float, int32_t, float)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_CrossFadeInFixedTimeInternal",
                                   ",System.Int32,System.Single,System.Int32,System.Single"))(h, 1, 0.1f, 0, 0.0f);
         }},
        {"CrossFadeInternal",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t, float, int32_t, float)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_CrossFadeInternal",
                                   ",System.Int32,System.Single,System.Int32,System.Single"))(h, 1, 0.1f, 0, 0.0f);
         }},
        {"PlayInFixedTimeInternal",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t, int32_t, float)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_PlayInFixedTimeInternal", ",System.Int32,System.Int32,System.Single"))(h, 1, 0, 0.0f);
         }},
        {"PlayInternal",
         [](PlayableH h)
         {
             // The layer index comes before the float here, while the cross-fade natives above
             // have a float between their first two integers. The order must follow the signature
             // string.
             PlayableNative<void(PlayableH, int32_t, int32_t, float)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_PlayInternal", ",System.Int32,System.Int32,System.Single"))(h, 1, 0, 0.0f);
         }},
        {"HasStateInternal",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, int32_t, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_HasStateInternal", ",System.Int32,System.Int32"))(h, 0, 1);
         }},
        {"SetFloatString",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, PlayableS, float)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_SetFloatString", ",System.String,System.Single"))(h, PlayableText("Speed"), 1.0f);
         }},
        {"SetFloatID",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t, float)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_SetFloatID", ",System.Int32,System.Single"))(h, 1, 1.0f);
         }},
        {"GetFloatString",
         [](PlayableH h)
         {
             PlayableNative<float(PlayableH, PlayableS)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetFloatString", ",System.String"))(h, PlayableText("Speed"));
         }},
        {"GetFloatID",
         [](PlayableH h) {
             PlayableNative<float(PlayableH, int32_t)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetFloatID", ",System.Int32"))(
                 h, 1);
         }},
        {"SetIntegerString",
         [](PlayableH h)
         {
             // The walker controller has just the parameters "Speed" and "Go", so "A" is a miss on
             // the live handle and the call takes the warning path. The closures that use "Speed"
             // and "Go" name parameters that exist.
             PlayableNative<void(PlayableH, PlayableS, int32_t)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_SetIntegerString", ",System.String,System.Int32"))(h, PlayableText("A"), 1);
         }},
        {"SetIntegerID",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_SetIntegerID", ",System.Int32,System.Int32"))(h, 1, 1);
         }},
        {"GetIntegerString",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, PlayableS)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetIntegerString", ",System.String"))(h, PlayableText("A"));
         }},
        {"GetIntegerID",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetIntegerID", ",System.Int32"))(h, 1);
         }},
        {"SetBoolString",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, PlayableS, int32_t)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_SetBoolString", ",System.String,System.Boolean"))(h, PlayableText("A"), 1);
         }},
        {"SetBoolID",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_SetBoolID", ",System.Int32,System.Boolean"))(h, 1, 1);
         }},
        {"GetBoolString",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, PlayableS)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_GetBoolString", ",System.String"))(h, PlayableText("A"));
         }},
        {"GetBoolID",
         [](PlayableH h) {
             PlayableNative<int32_t(PlayableH, int32_t)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetBoolID", ",System.Int32"))(
                 h, 1);
         }},
        {"SetTriggerString",
         [](PlayableH h)
         {
             // Sets the walker's real trigger when run on the live handle; the ResetTriggerString
             // entry, two further on, resets it.
             PlayableNative<void(PlayableH, PlayableS)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_SetTriggerString", ",System.String"))(h, PlayableText("Go"));
         }},
        {"SetTriggerID",
         [](PlayableH h) {
             PlayableNative<void(PlayableH, int32_t)>(CONTROLLER_NATIVE("INTERNAL_CALL_SetTriggerID", ",System.Int32"))(
                 h, 1);
         }},
        {"ResetTriggerString",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, PlayableS)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_ResetTriggerString", ",System.String"))(h, PlayableText("Go"));
         }},
        {"ResetTriggerID",
         [](PlayableH h)
         {
             PlayableNative<void(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_ResetTriggerID", ",System.Int32"))(h, 1);
         }},
        {"IsParameterControlledByCurveString",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, PlayableS)>(CONTROLLER_NATIVE(
                 "INTERNAL_CALL_IsParameterControlledByCurveString", ",System.String"))(h, PlayableText("Speed"));
         }},
        {"IsParameterControlledByCurveID",
         [](PlayableH h)
         {
             PlayableNative<int32_t(PlayableH, int32_t)>(
                 CONTROLLER_NATIVE("INTERNAL_CALL_IsParameterControlledByCurveID", ",System.Int32"))(h, 1);
         }},
    };
}

// Kept out of EveryPlayableNative because it answers 0 for a bad handle where the natives in that
// list raise. The return type is deduced, so the definition has to stand before its first use.
auto& IsValidNative()
{
    return PlayableNative<int32_t(PlayableH)>(DIRECTOR_NATIVE("PlayableHandle::INTERNAL_CALL_IsValidInternal", ""));
}

// The nodes point at no playable at all: a native that looked at the target
// before the check would crash.
TEST(PlayableHandleCheckTest, EveryPlayableNativeChecksItsHandleBeforeTouchingTheNode)
{
    EnsureIcallWorld();
    PlayableHandleNode unset;
    // Version 0 on the node equals version 0 in defaultHandle below. Comparing versions alone
    // would accept that handle, so the check must also treat 0 as a handle that was never filled
    // by a Create method.
    unset.header.version = 0;
    // Not null on purpose of the check: a native that only tested the target for null would go on
    // and read from address 0x10, which is not mapped.
    unset.target = reinterpret_cast<void*>(uintptr_t(0x10));
    PlayableHandleNode released;
    // The node has moved on to version 12 while staleHandle still carries 11, the state of a
    // script that kept its handle after the playable was deleted.
    released.header.version = 12;
    released.target = reinterpret_cast<void*>(uintptr_t(0x10));
    ScriptSideHandle defaultHandle{&unset.header, 0};
    ScriptSideHandle staleHandle{&released.header, 11};
    const auto natives = EveryPlayableNative();
    for (const auto& native : natives)
    {
        // Plain names instead of a structured binding, as a lambda can't capture a structured
        // binding before C++20, and the lambdas below capture by reference.
        const char* name = native.first;
        const auto& call = native.second;
        // A handle that was never created raises ArgumentException with the hint about Create; the
        // stale one below raises InvalidOperationException with another text. The two cases must
        // stay apart in both type and message.
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { call(&defaultHandle); }),
                  "The playable passed as an argument is invalid. To create a valid playable, please use the "
                  "appropriate Create method")
            << name;
        EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { call(&staleHandle); }),
                  "The playable passed as an argument is invalid. It may have been deleted.")
            << name;
    }
    // A null node is what a default-constructed script value would hold. It goes only to the
    // validity query, which must answer without following the pointer.
    ScriptSideHandle unsetHandle{nullptr, 0};
    EXPECT_EQ(IsValidNative()(&unsetHandle), 0);
    EXPECT_EQ(IsValidNative()(&staleHandle), 0);
}

// The counterpart of the handle check: a valid handle has to get through every native in the list.
// The playable is a controller playable, so the clip and offset natives also meet a playable of
// another kind here.
TEST_F(ControllerPlayableNativesTest, ALiveHandleIsValidAndEveryNativeRunsOnIt)
{
    EXPECT_EQ(IsValidNative()(&m_Handle), 1);
    // Holds the warnings that the deliberate misses give, such as parameter "A"; the test makes no
    // claim about them.
    ScopedLogCapture log;
    for (const auto& [name, call] : EveryPlayableNative())
        call(&m_Handle);
    // Asked again after the whole list, to show that no call released the playable or changed its
    // node's version.
    EXPECT_EQ(IsValidNative()(&m_Handle), 1);
}

TEST_F(ControllerPlayableNativesTest, AFailedParameterAccessWarnsWithTheNameOrTheHashAndGettersGiveZero)
{
    auto& getFloatString = PlayableNative<float(PlayableH, PlayableS)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetFloatString", ",System.String"));
    auto& getFloatID =
        PlayableNative<float(PlayableH, int32_t)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetFloatID", ",System.Int32"));
    auto& getIntegerString = PlayableNative<int32_t(PlayableH, PlayableS)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetIntegerString", ",System.String"));
    auto& setFloatID = PlayableNative<void(PlayableH, int32_t, float)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_SetFloatID", ",System.Int32,System.Single"));
    // Warnings are tied to the controller asset and not to the Animator or the playable, so this
    // is the instance expected in each log entry.
    const int32_t controllerID = m_Controller->GetInstanceID();
    const int32_t nope = static_cast<int32_t>(AnimatorTestHash("Nope"));
    {
        ScopedLogCapture log;
        EXPECT_EQ(getFloatString(&m_Handle, PlayableText("Nope")), 0.0f);
        EXPECT_EQ(getFloatID(&m_Handle, nope), 0.0f);
        // "Speed" exists but is a float, so the integer getter finds the name and fails on the
        // type. It gives 0 and doesn't convert the stored 2.5 to 2.
        EXPECT_EQ(getIntegerString(&m_Handle, PlayableText("Speed")), 0);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        // Fatal, because the lines below index three entries and would read past the end of a
        // shorter list.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].message, "Parameter 'Nope' does not exist.");
        // Access by hash has no name to show, so the text puts "Hash " and the signed decimal
        // value in its place. A hash with the top bit set would show as a negative number, which
        // std::to_string of the int32_t matches.
        EXPECT_EQ(entries[1].message, "Parameter 'Hash " + std::to_string(nope) + "' does not exist.");
        EXPECT_EQ(entries[2].message, "Parameter type 'Speed' does not match.");
        for (const CapturedLogEntry& entry : entries)
        {
            EXPECT_EQ(entry.mode, kLogModeWarning) << entry.message;
            EXPECT_EQ(entry.instanceID, controllerID) << entry.message;
        }
    }
    // What succeeds says nothing and reaches the controller.
    {
        ScopedLogCapture log;
        const int32_t speed = static_cast<int32_t>(AnimatorTestHash("Speed"));
        // Written by hash and read back by name, so the two forms must reach the same parameter.
        // The value 4 differs from the default 2.5, so an ignored write would show.
        setFloatID(&m_Handle, speed, 4.0f);
        EXPECT_EQ(getFloatString(&m_Handle, PlayableText("Speed")), 4.0f);
        EXPECT_TRUE(log.Entries().empty());
    }
    // The report names each set bit once, in this order.
    {
        ScopedLogCapture log;
        // The status is a bit mask: 2 | 4 | 8 | 16 is 30, four bits that give four messages. Bit 1
        // is left out because it means success. Since a name is given, the 0 passed last shows up
        // in no message.
        m_Playable->ReportParameterResult(2 | 4 | 8 | 16, "P", 0);
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        EXPECT_EQ(messages, (std::vector<std::string>{
                                "Parameter type 'P' does not match.", "Parameter 'P' does not exist.",
                                "Animator has not been initialized.", "Parameter 'P' is controlled by a curve."}));
    }
}

// A playable with no controller set is still valid, so its natives get past the handle check and
// then have to answer without any controller data.
TEST_F(ControllerPlayableNativesTest, APlayableWithoutAControllerWarnsUninitialisedWithInstanceZero)
{
    PlayableGraph* graph = PlayableGraph::Create();
    AnimatorControllerPlayable* bare = AnimatorControllerPlayable::Create(*graph);
    ScriptSideHandle handle = ScriptSide(bare->GetHandle());
    auto& getBoolID =
        PlayableNative<int32_t(PlayableH, int32_t)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetBoolID", ",System.Int32"));
    auto& curveString = PlayableNative<int32_t(PlayableH, PlayableS)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_IsParameterControlledByCurveString", ",System.String"));
    auto& layerWeight = PlayableNative<float(PlayableH, int32_t)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerWeightInternal", ",System.Int32"));
    auto& layerIndex = PlayableNative<int32_t(PlayableH, PlayableS)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerIndexInternal", ",System.String"));
    {
        ScopedLogCapture log;
        EXPECT_EQ(getBoolID(&handle, 5), 0);
        EXPECT_EQ(curveString(&handle, PlayableText("Speed")), 0);
        // Copied before the layer queries below, which run after this capture has ended; the test
        // says nothing about whether those log.
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 2u);
        for (const CapturedLogEntry& entry : entries)
        {
            EXPECT_EQ(entry.message, "Animator has not been initialized.");
            // With no controller there is no instance to point at, so the entry carries 0.
            EXPECT_EQ(entry.instanceID, 0);
        }
    }
    // An invalid layer weighs 1 as layer 0 and 0 otherwise; no layer is found.
    EXPECT_EQ(layerWeight(&handle, 0), 1.0f);
    EXPECT_EQ(layerWeight(&handle, 3), 0.0f);
    // "Base" would be layer 0 on the walker's playable. The answer -1 keeps "not found" apart from
    // that valid index.
    EXPECT_EQ(layerIndex(&handle, PlayableText("Base")), -1);
    // The test made this graph itself, so it also takes it down. Destroy is followed by
    // ApplyPendingOperations, so that work still waiting in the manager is done before the fixture
    // is torn down.
    PlayableGraph::Destroy(graph->GetHandle());
    GetPlayableGraphManager()->ApplyPendingOperations();
}

TEST_F(ControllerPlayableNativesTest, LayersParametersAndTheCurveQueryAnswerFromTheController)
{
    auto& layerIndex = PlayableNative<int32_t(PlayableH, PlayableS)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerIndexInternal", ",System.String"));
    auto& layerName = PlayableNative<PlayableS(PlayableH, int32_t)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetLayerNameInternal", ",System.Int32"));
    auto& parameters =
        PlayableNative<System::Array*(PlayableH)>(CONTROLLER_NATIVE("INTERNAL_CALL_GetParametersArrayInternal", ""));
    auto& curveID = PlayableNative<int32_t(PlayableH, int32_t)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_IsParameterControlledByCurveID", ",System.Int32"));
    EXPECT_EQ(layerIndex(&m_Handle, PlayableText("Base")), 0);
    // No layer has this name, and the answer is -1 even though the controller is set and has a
    // layer.
    EXPECT_EQ(layerIndex(&m_Handle, PlayableText("Upper")), -1);
    EXPECT_EQ(layerName(&m_Handle, 0)->ToUtf8(), "Base");

    // The native returns a raw array pointer; the Ref holds the array while its elements are read
    // and further strings are made from them.
    Ref<Array<VeltoEngine::AnimatorControllerParameter>> list =
        Ref<Array<VeltoEngine::AnimatorControllerParameter>>::FromObject(parameters(&m_Handle));
    ASSERT_TRUE(list.Get() != nullptr);
    ASSERT_EQ(list->Count(), 2);
    // The array keeps the order of the controller's parameters: "Speed" first and "Go" second.
    // These are borrowed pointers, good as long as list holds the array.
    VeltoEngine::AnimatorControllerParameter* speed = (*list)[0].Get();
    VeltoEngine::AnimatorControllerParameter* go = (*list)[1].Get();
    ASSERT_TRUE(speed != nullptr && go != nullptr);
    EXPECT_EQ(speed->get_name()->ToUtf8(), "Speed");
    // The type crosses as a number: 1 for the float here and 9 for the trigger below. Script code
    // depends on these values, so they can't be renumbered freely.
    EXPECT_EQ(speed->get_type(), 1);
    EXPECT_EQ(speed->get_defaultFloat(), 2.5f);
    EXPECT_EQ(go->get_name()->ToUtf8(), "Go");
    EXPECT_EQ(go->get_type(), 9);
    EXPECT_FALSE(go->get_defaultBool());

    ScopedLogCapture log;
    // The parameter is known and no curve drives it, so the answer is a silent 0.
    EXPECT_EQ(curveID(&m_Handle, static_cast<int32_t>(AnimatorTestHash("Speed"))), 0);
    EXPECT_TRUE(log.Entries().empty()) << "status 1 is no failure";
    // An unknown hash also gives 0, but with one warning. The log is all that separates "not
    // driven by a curve" from "no such parameter".
    EXPECT_EQ(curveID(&m_Handle, 77), 0);
    EXPECT_EQ(log.Entries().size(), 1u);
}

// A curve on the Animator's "Speed" property drives that parameter: the
// curve query answers true for it, false for the trigger, and the setter
// warns that the curve has it.
TEST_F(ControllerPlayableNativesTest, TheCurveQueryAnswersTrueForACurveDrivenParameter)
{
    // A second playable in a graph of its own, so the curve bound below leaves the Animator's
    // playable as it was.
    PlayableGraph* graph = PlayableGraph::Create();
    AnimatorControllerPlayable* driven = AnimatorControllerPlayable::Create(*graph);
    driven->SetController(m_Controller);
    GenericBinding curve;
    // The curve names its target by the hash of the parameter's name, the same hash that the ID
    // natives take.
    curve.attribute = AnimatorTestHash("Speed");
    curve.typeID = kAnimatorParameterCurveClassID;
    AnimatorEvaluationInfo info;
    // Points at the local binding and copies nothing, so curve must outlive the AllocateBindings
    // call.
    info.floatBindings = &curve;
    info.floatBindingCount = 1;
    driven->AllocateBindings(info);
    ScriptSideHandle handle = ScriptSide(driven->GetHandle());
    auto& curveString = PlayableNative<int32_t(PlayableH, PlayableS)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_IsParameterControlledByCurveString", ",System.String"));
    auto& setFloatString = PlayableNative<void(PlayableH, PlayableS, float)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_SetFloatString", ",System.String,System.Single"));
    // Started after the setup, so only the calls below count towards the log.
    ScopedLogCapture log;
    EXPECT_EQ(curveString(&handle, PlayableText("Speed")), 1);
    EXPECT_EQ(curveString(&handle, PlayableText("Go")), 0);
    EXPECT_TRUE(log.Entries().empty());
    // The setter reports the curve with a warning and doesn't raise. The query above gave no
    // warning for the same parameter, so being driven by a curve is a failure for writing only.
    setFloatString(&handle, PlayableText("Speed"), 1.0f);
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Parameter 'Speed' is controlled by a curve."}));
    // The bindings go before the graph that owns the playable, while driven can still be used.
    driven->DeallocateBindings();
    PlayableGraph::Destroy(graph->GetHandle());
    GetPlayableGraphManager()->ApplyPendingOperations();
}

TEST_F(ControllerPlayableNativesTest, ClipInfosRefillTheListInPlaceWhenItsArrayIsLongEnough)
{
    auto& intoList = PlayableNative<void(ControllerValue*, PlayableH, int32_t, int32_t, System::Object*)>(
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoInternal("
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable&,"
        "VeltoEngine.Experimental.Director.PlayableHandle&,System.Int32,System.Boolean,System.Object)");
    auto& count = PlayableNative<int32_t(PlayableH, int32_t, int32_t)>(
        CONTROLLER_NATIVE("INTERNAL_CALL_GetAnimatorClipInfoCountInternal", ",System.Int32,System.Boolean"));
    // A step of no time is enough for the state machine to enter Idle, so that the layer has one
    // clip to report; the count is asked for only after it.
    Step();
    // Every expected size below rests on this 1, so the test stops here if it is different.
    ASSERT_EQ(count(&m_Handle, 0, 1), 1);

    // A longer array is kept; the element behind the count keeps its value.
    Ref<ClipInfoList> list = New<ClipInfoList>();
    // Room for 3 with only 1 needed. The marks 100, 101 and 102 show which elements were written:
    // only the first may change.
    Ref<Array<VeltoEngine::AnimatorClipInfo>> items = Array<VeltoEngine::AnimatorClipInfo>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        (*items)[i].m_ClipInstanceID = 100 + i;
    list->_items = items;
    list->_size = 3;
    // A script list raises its version on each change so that a running enumerator can notice it.
    // One refill must count as one change, from 7 to 8.
    list->_version = 7;
    intoList(nullptr, &m_Handle, 0, 1, list.Get());
    // The same array object, not an equal one: the refill must not allocate when the array is long
    // enough.
    EXPECT_EQ(list->_items.Get(), items.Get());
    // The size drops from 3 to 1 while the array stays 3 long, so readers must go by _size and not
    // by the array's length.
    EXPECT_EQ(list->_size, 1);
    EXPECT_EQ(list->_version, 8);
    EXPECT_EQ((*items)[0].m_ClipInstanceID, m_Idle->GetInstanceID());
    EXPECT_EQ((*items)[0].m_Weight, 1.0f);
    EXPECT_EQ((*items)[1].m_ClipInstanceID, 101);
    EXPECT_EQ((*items)[2].m_ClipInstanceID, 102);

    // An empty array is replaced by one of exactly the count.
    list->_items = Array<VeltoEngine::AnimatorClipInfo>::New(0);
    // _size is still 1 from the refill above while the array has no room. The native has to go by
    // the array's real length, not by _size.
    intoList(nullptr, &m_Handle, 0, 1, list.Get());
    ASSERT_TRUE(list->_items.Get() != nullptr);
    EXPECT_EQ(list->_items->Count(), 1);

    // Script memory is not trusted: an array of 4-byte elements is replaced,
    // never written past; an object that is no list of clip infos raises.
    Ref<Array<int32_t>> narrow = Array<int32_t>::New(1);
    (*narrow)[0] = 42;
    // The cast puts an array into the field that its C++ type would refuse. The array has length
    // 1, the count needed, so a check of the length alone would pass and then write an id and a
    // weight, 8 bytes, over a 4-byte element.
    reinterpret_cast<Ref<System::Object>&>(list->_items) = Ref<System::Object>::FromObject(narrow.Get());
    intoList(nullptr, &m_Handle, 0, 1, list.Get());
    // Compared as void* because the two arrays have different types.
    EXPECT_NE(static_cast<void*>(list->_items.Get()), static_cast<void*>(narrow.Get()));
    EXPECT_EQ(list->_items->Count(), 1);
    EXPECT_EQ((*narrow)[0], 42);
    // A generic list as well, but of the wrong element type, so a check for "some list" would let
    // it through. The string in the loop below is the plainer case. For both, the message is just
    // the parameter's name.
    Ref<System::Collections::Generic::List<int32_t>> numbers = New<System::Collections::Generic::List<int32_t>>();
    for (System::Object* wrong :
         {static_cast<System::Object*>(PlayableText("list")), static_cast<System::Object*>(numbers.Get())})
        EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { intoList(nullptr, &m_Handle, 0, 1, wrong); }),
                  "clipInfo");
}
// Runs without the walker fixture, so it makes the graph manager itself, before the first graph,
// and destroys it at the end.
TEST(AnimationPlayableValuesTest, OffsetsAndClipSpeedCrossAsTheirStoredForms)
{
    EnsureIcallWorld();
    CreatePlayableGraphManager();
    PlayableGraph* graph = PlayableGraph::Create();
    ScriptSideHandle offset = ScriptSide(AnimationOffsetPlayable::Create(*graph)->GetHandle());
    // The pointer is kept beside the handle so that the stored speed can be read directly, without
    // going through a native.
    AnimationClipPlayable* clip = AnimationClipPlayable::Create(*graph);
    ScriptSideHandle clipHandle = ScriptSide(clip->GetHandle());
    auto& setRotation = PlayableNative<void(PlayableH, Quaternionf*)>(
        DIRECTOR_NATIVE("AnimationOffsetPlayable::INTERNAL_CALL_SetRotation", ",VeltoEngine.Quaternion&"));
    auto& getRotation = PlayableNative<void(PlayableH, Quaternionf*)>(
        DIRECTOR_NATIVE("AnimationOffsetPlayable::INTERNAL_CALL_GetRotation", ",VeltoEngine.Quaternion&"));
    auto& setPosition = PlayableNative<void(PlayableH, Vector3f*)>(
        DIRECTOR_NATIVE("AnimationOffsetPlayable::INTERNAL_CALL_SetPosition", ",VeltoEngine.Vector3&"));
    auto& getPosition = PlayableNative<void(PlayableH, Vector3f*)>(
        DIRECTOR_NATIVE("AnimationOffsetPlayable::INTERNAL_CALL_GetPosition", ",VeltoEngine.Vector3&"));
    struct Case
    {
        Quaternionf stored;
        Quaternionf read;
    };
    // What is read back has length 1: (0, 3, 0, 4) has length 5 and gives (0, 0.6, 0, 0.8). Zero
    // has no direction and gives the identity. So does 1e-16, whose square 1e-32 is still a
    // nonzero float, so a test for exactly zero would miss it and give (1, 0, 0, 0).
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 3, 0, 4), Quaternionf(0, 0.6f, 0, 0.8f)},
        {Quaternionf(1e-16f, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        Quaternionf value = c.stored;
        setRotation(&offset, &value);
        // Filled with nines, a value that no case expects, so a getter that leaves its output
        // untouched fails the test.
        Quaternionf read(9, 9, 9, 9);
        getRotation(&offset, &read);
        // Compared within a few float steps, since scaling by the length can round; 3 / 5 has no
        // exact float form.
        EXPECT_FLOAT_EQ(read.x, c.read.x);
        EXPECT_FLOAT_EQ(read.y, c.read.y);
        EXPECT_FLOAT_EQ(read.z, c.read.z);
        EXPECT_FLOAT_EQ(read.w, c.read.w);
    }
    Vector3f position(1, -2, 3);
    setPosition(&offset, &position);
    Vector3f back(0, 0, 0);
    getPosition(&offset, &back);
    EXPECT_EQ(back.y, -2.0f);
    // Another kind of playable keeps no offset.
    setPosition(&clipHandle, &position);
    // back still holds -2 from the read above, so the 0 also shows that the getter writes its
    // output for a playable without an offset and doesn't leave the old value there.
    getPosition(&clipHandle, &back);
    EXPECT_EQ(back.y, 0.0f);

    // The speed is kept as 64-bit and read back as 32-bit.
    auto& setSpeed = PlayableNative<void(PlayableH, float)>(
        DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_SetSpeed", ",System.Single"));
    auto& getSpeed =
        PlayableNative<float(PlayableH)>(DIRECTOR_NATIVE("AnimationClipPlayable::INTERNAL_CALL_GetSpeed", ""));
    // 0.1 has no exact binary form, so 0.1f widened to double is about 0.100000001490. The stored
    // speed is therefore compared with the widened float; the double literal 0.1 would not match.
    // Narrowing it again gives back exactly 0.1f.
    setSpeed(&clipHandle, 0.1f);
    EXPECT_EQ(clip->GetSpeed(), static_cast<double>(0.1f));
    EXPECT_EQ(getSpeed(&clipHandle), 0.1f);
    PlayableGraph::Destroy(graph->GetHandle());
    GetPlayableGraphManager()->ApplyPendingOperations();
    // Last, after the graph is destroyed and the pending operations are applied, because both of
    // those steps need the manager.
    DestroyPlayableGraphManager();
}
} // namespace
