#include "Scripts/VeltoEngine/Playables.h"

#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine::Experimental::Director
{
bool PlayableHandle::IsValid() const
{
    static InternalCall<int32_t(PlayableHandle*)> s_Call(
        "VeltoEngine.Experimental.Director.PlayableHandle::INTERNAL_CALL_IsValidInternal("
        "VeltoEngine.Experimental.Director.PlayableHandle&)");
    return s_Call(const_cast<PlayableHandle*>(this)) != 0;
}

bool PlayableHandle::Equals(Ref<System::Object> other) const
{
    const PlayableHandle* that = UnboxExactValue<PlayableHandle>(other);
    return that != nullptr && op_Equality(*this, *that);
}

int32_t PlayableHandle::GetHashCode() const
{
    // The pointer's hash (its two halves folded) against the version's.
    const uint64_t bits = reinterpret_cast<uintptr_t>(m_Handle);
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
    return PlayableHandle{playable->m_Ptr, playable->m_Version};
}

void Playable::DescribeClass(ambrel::ClassBuilder<Playable>& c)
{
    c.Field("m_Ptr", &Playable::m_Ptr, ambrel::kFieldPrivate)
        .Field("m_Version", &Playable::m_Version, ambrel::kFieldPrivate)
        .Constructor<&Playable::Ctor>();
}

void ScriptPlayable::DescribeClass(ambrel::ClassBuilder<ScriptPlayable>& c)
{
    c.Parent<Playable>().Constructor<&ScriptPlayable::Ctor>();
}

void DescribePlayableClasses(ambrel::ImageBuilder& image)
{
    image.Add<PlayableHandle>("VeltoEngine.Experimental.Director", "PlayableHandle");
    image.Add<Playable>("VeltoEngine.Experimental.Director", "Playable");
    image.Add<ScriptPlayable>("VeltoEngine.Experimental.Director", "ScriptPlayable");
}
} // namespace VeltoEngine::Experimental::Director
