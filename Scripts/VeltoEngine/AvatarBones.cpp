/*
 * Ties each member of the two bone records to its managed field name and adds both records to the
 * image; there is no other logic.
 */
#include "Scripts/VeltoEngine/AvatarBones.h"

namespace VeltoEngine
{
void HumanBone::DescribeClass(ambrel::ClassBuilder<HumanBone>& c)
{
    c.Field("m_BoneName", &HumanBone::m_BoneName, ambrel::kFieldPrivate)
        .Field("m_HumanName", &HumanBone::m_HumanName, ambrel::kFieldPrivate);
}

void SkeletonBone::DescribeClass(ambrel::ClassBuilder<SkeletonBone>& c)
{
    // The fields are listed in the order the struct declares them, all of them private to scripts.
    c.Field("m_Name", &SkeletonBone::m_Name, ambrel::kFieldPrivate)
        .Field("m_Position", &SkeletonBone::m_Position, ambrel::kFieldPrivate)
        .Field("m_Rotation", &SkeletonBone::m_Rotation, ambrel::kFieldPrivate)
        .Field("m_Scale", &SkeletonBone::m_Scale, ambrel::kFieldPrivate);
}

void DescribeAvatarBoneClasses(ambrel::ImageBuilder& image)
{
    image.Add<HumanBone>("VeltoEngine", "HumanBone");
    image.Add<SkeletonBone>("VeltoEngine", "SkeletonBone");
}
} // namespace VeltoEngine
