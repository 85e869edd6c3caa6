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
using GameImageExtension = void (*)(ambrel::ImageBuilder& image);
void SetGameImageExtension(GameImageExtension extension);
bool RegisterGameImage();
} // namespace tovanix
