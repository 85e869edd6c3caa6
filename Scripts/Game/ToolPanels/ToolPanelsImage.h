#pragma once
// The game's tool panels: classes of the game image that stand on the UI
// library's controls, so they are built above it. The game's program hands
// DescribeToolPanelClasses to the game image as its extension; it adds the
// panels in debug builds only. The content builder hands
// DescribeToolPanelClassesForContent, which adds them in every build: the
// panels' scene is part of the sample whichever build writes it, and only a
// debug player ever opens it.
namespace ambrel
{
class ImageBuilder;
}

namespace tovanix
{
void DescribeToolPanelClasses(ambrel::ImageBuilder& image);
void DescribeToolPanelClassesForContent(ambrel::ImageBuilder& image);
} // namespace tovanix
