/*
 * Carries node identity between script objects and the playable graph as a pointer and version
 * pair. Playable and PlayableOutput convert to a PlayableHandle by copying their two node fields,
 * and the handle compares and hashes on that pair alone. Only the validity test goes to the
 * engine. The rest describes the classes to the script image under their script names.
 */
#include "Scripts/VeltoEngine/Playables.h"

#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine::Experimental::Director
{
bool PlayableHandle::IsValid() const
{
    // A function-local static, so the call object is built on the first use and reused afterwards.
    static InternalCall<int32_t(PlayableHandle*)> s_Call(
        "VeltoEngine.Experimental.Director.PlayableHandle::INTERNAL_CALL_IsValidInternal("
        "VeltoEngine.Experimental.Director.PlayableHandle&)");
    // The call takes a non-const pointer, hence the cast; it receives the address of this handle
    // itself, not of a copy.
    return s_Call(const_cast<PlayableHandle*>(this)) != 0;
}

bool PlayableHandle::Equals(Ref<System::Object> other) const
{
    const PlayableHandle* that = UnboxExactValue<PlayableHandle>(other);
    // The null test must stay first, because the comparison dereferences the unboxed pointer.
    return that != nullptr && op_Equality(*this, *that);
}

int32_t PlayableHandle::GetHashCode() const
{
    // The pointer's hash (its two halves folded) against the version's.
    const uint64_t bits = reinterpret_cast<uintptr_t>(m_Handle);
    // Both halves count, so pointers that differ only in their high bits can still hash apart. For
    // pointer 0x0000000100000002 and version 5, the fold gives 2 ^ 1 = 3 and the result is 3 ^ 5 =
    // 6. Equal handles get equal hashes because op_Equality compares the same two fields.
    const int32_t pointerHash = static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
    return pointerHash ^ m_Version;
}

void PlayableHandle::DescribeClass(ambrel::ClassBuilder<PlayableHandle>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Field("m_Handle", &PlayableHandle::m_Handle, ambrel::kFieldPrivate)
        .Field("m_Version", &PlayableHandle::m_Version, ambrel::kFieldPrivate)
        .Method<&PlayableHandle::IsValid>("IsValid")
        .Method<&PlayableHandle::op_Equality>("op_Equality", kStatic)
        .Method<&PlayableHandle::op_Inequality>("op_Inequality", kStatic)
        .Method<&PlayableHandle::Equals>("Equals", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PlayableHandle::GetHashCode>("GetHashCode", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

PlayableHandle HandleOfPlayable(Ref<Playable> playable)
{
    // The braces fill the handle in declaration order, pointer first and version second, so
    // reordering the fields of PlayableHandle would break this line.
    return PlayableHandle{playable->m_Ptr, playable->m_Version};
}

PlayableHandle Playable::op_Implicit(Ref<Playable> playable)
{
    return HandleOfPlayable(playable);
}

void Playable::DescribeClass(ambrel::ClassBuilder<Playable>& c)
{
    c.Field("m_Ptr", &Playable::m_Ptr, ambrel::kFieldPrivate)
        .Field("m_Version", &Playable::m_Version, ambrel::kFieldPrivate)
        .Constructor<&Playable::Ctor>()
        .Method<&Playable::op_Implicit>("op_Implicit", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void FrameData::DescribeClass(ambrel::ClassBuilder<FrameData>& c)
{
    // The fields are listed in their declared order. Three 8-byte and five 4-byte fields make 44
    // bytes, which 8-byte alignment rounds up to the asserted 48.
    c.Field("m_FrameID", &FrameData::m_FrameID, ambrel::kFieldPrivate)
        .Field("m_DeltaTime", &FrameData::m_DeltaTime, ambrel::kFieldPrivate)
        .Field("m_RootTime", &FrameData::m_RootTime, ambrel::kFieldPrivate)
        .Field("m_EffectiveWeight", &FrameData::m_EffectiveWeight, ambrel::kFieldPrivate)
        .Field("m_Weight", &FrameData::m_Weight, ambrel::kFieldPrivate)
        .Field("m_EffectiveSpeed", &FrameData::m_EffectiveSpeed, ambrel::kFieldPrivate)
        .Field("m_EffectivePlayState", &FrameData::m_EffectivePlayState, ambrel::kFieldPrivate)
        .Field("m_EvaluationType", &FrameData::m_EvaluationType, ambrel::kFieldPrivate);
}

void ScriptPlayable::DescribeClass(ambrel::ClassBuilder<ScriptPlayable>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // The node fields are described by Playable and reached through the parent. The graph finds
    // the callbacks by name, so a changed string here would cut one off.
    c.Parent<Playable>()
        .Constructor<&ScriptPlayable::Ctor>()
        .Method<&ScriptPlayable::PrepareFrame>("PrepareFrame", kVirtual)
        .Method<&ScriptPlayable::ProcessFrame>("ProcessFrame", kVirtual)
        .Method<&ScriptPlayable::OnDestroy>("OnDestroy", kVirtual)
        .Method<&ScriptPlayable::OnPlayStateChanged>("OnPlayStateChanged", kVirtual)
        .Method<&ScriptPlayable::OnGraphStart>("OnGraphStart", kVirtual)
        .Method<&ScriptPlayable::OnGraphStop>("OnGraphStop", kVirtual);
}

PlayableHandle PlayableOutput::op_Implicit(Ref<PlayableOutput> output)
{
    // Reads the output's fields directly, since PlayableOutput does not derive from Playable and
    // HandleOfPlayable cannot take it.
    return PlayableHandle{output->m_Ptr, output->m_Version};
}

void PlayableOutput::DescribeClass(ambrel::ClassBuilder<PlayableOutput>& c)
{
    c.Field("m_Ptr", &PlayableOutput::m_Ptr, ambrel::kFieldPrivate)
        .Field("m_Version", &PlayableOutput::m_Version, ambrel::kFieldPrivate)
        .Constructor<&PlayableOutput::Ctor>()
        .Method<&PlayableOutput::op_Implicit>("op_Implicit", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void ScriptPlayableOutput::DescribeClass(ambrel::ClassBuilder<ScriptPlayableOutput>& c)
{
    c.Parent<PlayableOutput>().Constructor<&ScriptPlayableOutput::Ctor>();
}

void DescribePlayableClasses(ambrel::ImageBuilder& image)
{
    // Each base class is added ahead of the class that derives from it.
    constexpr const char* kDirector = "VeltoEngine.Experimental.Director";
    image.Add<PlayableHandle>(kDirector, "PlayableHandle");
    image.Add<FrameData>(kDirector, "FrameData");
    image.Add<Playable>(kDirector, "Playable");
    image.Add<ScriptPlayable>(kDirector, "ScriptPlayable");
    image.Add<PlayableOutput>(kDirector, "PlayableOutput");
    image.Add<ScriptPlayableOutput>(kDirector, "ScriptPlayableOutput");
}
} // namespace VeltoEngine::Experimental::Director
