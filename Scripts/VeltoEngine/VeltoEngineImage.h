#pragma once
// The image "VeltoEngine.dll": the classes of the engine's scripting
// interface in declaration order. RegisterVeltoEngineImage registers it with
// the script runtime (once; call it before the runtime starts).
namespace ambrel
{
class ImageBuilder;
}

namespace VeltoEngine
{
void DescribeVeltoEngineImage(ambrel::ImageBuilder& image);
// Extra classes a host (a test, a later module) appends to the image after
// the interface's own; set before registering.
using ImageExtension = void (*)(ambrel::ImageBuilder& image);
void SetVeltoEngineImageExtension(ImageExtension extension);
// One more extension, described after the set one (at most eight; false when
// full or null).
bool AddVeltoEngineImageExtension(ImageExtension extension);
bool RegisterVeltoEngineImage();
} // namespace VeltoEngine
