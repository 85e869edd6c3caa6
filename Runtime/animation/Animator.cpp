#include "Runtime/animation/Animator.h"

#include <type_traits>

#include "Runtime/objects/serialize/ObjectTransfer.h"

template <>
struct SerializeTraits<AvatarReference>
{
    static const char* TypeName() { return "PPtr<Avatar>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AvatarReference& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}

VELTO_IMPLEMENT_OBJECT_CLASS(Animator, "Animator", "", Animator::kClassID, kClassFlagsNone)

Animator::Animator(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

Animator::~Animator() = default;

void Animator::Reset()
{
    Super::Reset();
    m_ApplyRootMotion = false;
    m_CullingMode = static_cast<int32_t>(AnimatorCullingMode::AlwaysEvaluate);
    m_UpdateMode = static_cast<int32_t>(AnimatorUpdateMode::ScaledFrame);
    m_HasTransformHierarchy = true;
}

RuntimeAnimatorController* Animator::GetController() const
{
    return ObjectCast<RuntimeAnimatorController>(ResolveInstanceID(m_Controller.GetInstanceID()));
}

void Animator::AddToManager()
{
}

void Animator::RemoveFromManager()
{
}

template <typename TransferFunction>
void Animator::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    TransferField(transfer, "m_Avatar", m_Avatar);
    TransferField(transfer, "m_Controller", m_Controller);
    TransferField(transfer, "m_CullingMode", m_CullingMode);
    TransferField(transfer, "m_UpdateMode", m_UpdateMode);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Version 2 and older stored a physics switch in place of the update
        // mode; an update mode stored beside it does not count.
        if (transfer.IsVersionAtMost(2))
        {
            bool animatePhysics = false;
            TransferField(transfer, "m_AnimatePhysics", animatePhysics);
            const bool fixedStep = transfer.DidReadLastField() && animatePhysics;
            m_UpdateMode = static_cast<int32_t>(fixedStep ? AnimatorUpdateMode::FixedStep
                                                          : AnimatorUpdateMode::ScaledFrame);
        }
    }
    TransferField(transfer, "m_ApplyRootMotion", m_ApplyRootMotion, kSwitchMetaFlags);
    TransferField(transfer, "m_LinearVelocityBlending", m_LinearVelocityBlending, kSwitchMetaFlags);
    TransferAlign(transfer);
    TransferField(transfer, "m_HasTransformHierarchy", m_HasTransformHierarchy, kSwitchMetaFlags);
    TransferField(transfer, "m_AllowConstantClipSamplingOptimization", m_AllowConstantClipSamplingOptimization,
                  kSwitchMetaFlags);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Animator)
