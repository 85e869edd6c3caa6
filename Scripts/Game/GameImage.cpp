/*
 * Builds the game's class image from its area functions and registers it with the script runtime,
 * which gets a callback that describes the classes.
 */
#include "Scripts/Game/GameImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/Game/Flow/GameBehaviour.h"

namespace tovanix
{
namespace
{
GameImageExtension s_GameImageExtension = nullptr;

void DescribeWholeGameImage(ambrel::ImageBuilder& image)
{
    DescribeGameImage(image);
    // The extension's classes come last, so the game's own declaration order stays the same with
    // or without one.
    if (s_GameImageExtension != nullptr)
        s_GameImageExtension(image);
}
} // namespace

void DescribeGameImage(ambrel::ImageBuilder& image)
{
    image.Add<GameBehaviour>("tovanix", "GameBehaviour");
    // Instances (one per manager class) register themselves when first used.
    image.AddGenericDefinition("tovanix", "SingletonBehaviour`1", 1, false);
    DescribeFlowClasses(image);
    DescribeCombatClasses(image);
    DescribeMenusClasses(image);
    DescribeProgressClasses(image);
    DescribeEffectsClasses(image);
}

void SetGameImageExtension(GameImageExtension extension)
{
    s_GameImageExtension = extension;
}

bool RegisterGameImage()
{
    // The function-local static registers once; later calls return the first result, even a
    // failure.
    static const bool s_Registered = RuntimeRegisterImage(kGameImageName, &DescribeWholeGameImage);
    return s_Registered;
}
} // namespace tovanix
