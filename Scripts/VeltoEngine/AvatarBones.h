#pragma once
// The bone records of a humanoid avatar's description: HumanBone maps one
// bone of the model's skeleton (by transform name) to the human bone it
// plays, SkeletonBone gives one skeleton transform's name and rest pose.
// They are plain values; the player builds no avatar from a description, so
// nothing reads them yet.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
struct HumanBone
{
    Ref<System::String> m_BoneName;
    Ref<System::String> m_HumanName;

    static void DescribeClass(ambrel::ClassBuilder<HumanBone>& c);
};

struct SkeletonBone
{
    Ref<System::String> m_Name;
    Vector3 m_Position;
    Quaternion m_Rotation;
    Vector3 m_Scale;

    static void DescribeClass(ambrel::ClassBuilder<SkeletonBone>& c);
};

void DescribeAvatarBoneClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
