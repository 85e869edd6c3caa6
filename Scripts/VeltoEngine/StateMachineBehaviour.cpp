#include "Scripts/VeltoEngine/StateMachineBehaviour.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
void Animator::DescribeClass(ambrel::ClassBuilder<Animator>& c)
{
    c.Parent<Behaviour>().Flags(ambrel::kTypeAttrSealed);
}

void StateMachineBehaviour::DescribeClass(ambrel::ClassBuilder<StateMachineBehaviour>& c)
{
    constexpr uint32_t kCallback = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using Self = StateMachineBehaviour;
    c.Parent<ScriptableObject>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Method<&Self::OnStateEnter>("OnStateEnter", kCallback)
        .Method<&Self::OnStateEnterWithController>("OnStateEnter", kCallback)
        .Method<&Self::OnStateUpdate>("OnStateUpdate", kCallback)
        .Method<&Self::OnStateUpdateWithController>("OnStateUpdate", kCallback)
        .Method<&Self::OnStateExit>("OnStateExit", kCallback)
        .Method<&Self::OnStateExitWithController>("OnStateExit", kCallback)
        .Method<&Self::OnStateMove>("OnStateMove", kCallback)
        .Method<&Self::OnStateMoveWithController>("OnStateMove", kCallback)
        .Method<&Self::OnStateIK>("OnStateIK", kCallback)
        .Method<&Self::OnStateIKWithController>("OnStateIK", kCallback)
        .Method<&Self::OnStateMachineEnter>("OnStateMachineEnter", kCallback)
        .Method<&Self::OnStateMachineEnterWithController>("OnStateMachineEnter", kCallback)
        .Method<&Self::OnStateMachineExit>("OnStateMachineExit", kCallback)
        .Method<&Self::OnStateMachineExitWithController>("OnStateMachineExit", kCallback);
}

void DescribeStateMachineClasses(ambrel::ImageBuilder& image)
{
    image.Add<Animator>("VeltoEngine", "Animator");
    image.Add<AnimatorStateInfo>("VeltoEngine", "AnimatorStateInfo",
                                 [](ambrel::ClassBuilder<AnimatorStateInfo>& c)
                                 {
                                     c.Field("m_Name", &AnimatorStateInfo::m_Name, ambrel::kFieldPrivate)
                                         .Field("m_Path", &AnimatorStateInfo::m_Path, ambrel::kFieldPrivate)
                                         .Field("m_FullPath", &AnimatorStateInfo::m_FullPath, ambrel::kFieldPrivate)
                                         .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime,
                                                ambrel::kFieldPrivate)
                                         .Field("m_Length", &AnimatorStateInfo::m_Length, ambrel::kFieldPrivate)
                                         .Field("m_Speed", &AnimatorStateInfo::m_Speed, ambrel::kFieldPrivate)
                                         .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier,
                                                ambrel::kFieldPrivate)
                                         .Field("m_Tag", &AnimatorStateInfo::m_Tag, ambrel::kFieldPrivate)
                                         .Field("m_Loop", &AnimatorStateInfo::m_Loop, ambrel::kFieldPrivate);
                                 });
    using Playable = Experimental::Director::AnimatorControllerPlayable;
    image.Add<Playable>("VeltoEngine.Experimental.Director", "AnimatorControllerPlayable",
                        [](ambrel::ClassBuilder<Playable>& c)
                        {
                            c.Field("m_Handle", &Playable::m_Handle, ambrel::kFieldPrivate)
                                .Field("m_Version", &Playable::m_Version, ambrel::kFieldPrivate);
                        });
    image.Add<StateMachineBehaviour>("VeltoEngine", "StateMachineBehaviour");
}
} // namespace VeltoEngine
