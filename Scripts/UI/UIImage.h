#pragma once
// The UI library's script image "VeltoEngine.UI.dll": the component base, the
// pools and ordered sets, the clipper table, the canvas rebuild queue and the
// graphic base with its canvas graphic table, in
// namespace "VeltoEngine.UI". RegisterUIImage registers it with the script
// runtime once; call it before the runtime starts, beside the engine image.
// A host (a test) may append classes of its own.
namespace ambrel
{
class ImageBuilder;
}

namespace VeltoEngine::UI
{
inline constexpr const char* kUIImageName = "VeltoEngine.UI.dll";

void DescribeUIImage(ambrel::ImageBuilder& image);
using UIImageExtension = void (*)(ambrel::ImageBuilder& image);
void SetUIImageExtension(UIImageExtension extension);
bool RegisterUIImage();
} // namespace VeltoEngine::UI
