// The content builder's test program's script images: the Tovanix player's
// (engine, UI library, game) and one small image of its own, as a game of
// its own would bring.
#include "Tools/ContentBuilder/Tests/ContentTestSupport.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ToolPanels/ToolPanelsImage.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/TovanixContent.h"

namespace extra
{
class ExtraSpinner : public VeltoEngine::MonoBehaviour
{
public:
    float degreesPerSecond = 90.0f;
    Ref<VeltoEngine::Renderer> target;
    static void DescribeClass(ambrel::ClassBuilder<ExtraSpinner>& c);
};

void ExtraSpinner::DescribeClass(ambrel::ClassBuilder<ExtraSpinner>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ExtraSpinner, degreesPerSecond)
        .VELTO_FIELD(ExtraSpinner, target);
}
} // namespace extra

namespace
{
void DescribeExtraImage(ambrel::ImageBuilder& image)
{
    image.Add<extra::ExtraSpinner>("extra", "Spinner");
}
} // namespace

bool StartTestContentRuntime()
{
    static const bool s_Registered = []
    {
        // As velto-content does: the game's image with its tool panels.
        tovanix::SetGameImageExtension(&tovanix::DescribeToolPanelClassesForContent);
        SetContentGameSteps(TovanixContentSteps());
        return VeltoEngine::RegisterVeltoEngineImage() && VeltoEngine::UI::RegisterUIImage() &&
               tovanix::RegisterGameImage() && RuntimeRegisterImage(kExtraImageName, &DescribeExtraImage);
    }();
    if (!s_Registered || !StartContentRuntime())
        return false;
    // As velto-content does at its end: the script runtime stops, finalising
    // what no script object holds any more.
    RunAfterTheLastTestOfAProgram(&StopContentRuntime);
    return true;
}
