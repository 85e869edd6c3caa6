#pragma once
// The game's script image: every class of Tovanix, in namespace "tovanix".
// RegisterGameImage registers it with the script runtime once; call it before
// the runtime starts. A host (a test) may append classes of its own.
namespace ambrel
{
class ImageBuilder;
}

namespace tovanix
{
inline constexpr const char* kGameImageName = "Assembly - CSharp.dll";

void DescribeGameImage(ambrel::ImageBuilder& image);
// The image's classes by game area, one file each beside the area's classes.
// DescribeGameImage calls them in this order, which is the classes'
// declaration order in the image: data read field by field relies on it.
void DescribeFlowClasses(ambrel::ImageBuilder& image);
void DescribeCombatClasses(ambrel::ImageBuilder& image);
void DescribeMenusClasses(ambrel::ImageBuilder& image);
void DescribeProgressClasses(ambrel::ImageBuilder& image);
void DescribeEffectsClasses(ambrel::ImageBuilder& image);
using GameImageExtension = void (*)(ambrel::ImageBuilder& image);
void SetGameImageExtension(GameImageExtension extension);
bool RegisterGameImage();
} // namespace tovanix
