#pragma once
// The game's tool panels (debug builds only): classes of the game image that
// stand on the UI library's controls, so they are built above it. The game's
// program hands DescribeToolPanelClasses to the game image as its extension;
// in release builds it adds nothing.
namespace ambrel
{
class ImageBuilder;
}

namespace tovanix
{
void DescribeToolPanelClasses(ambrel::ImageBuilder& image);
} // namespace tovanix
