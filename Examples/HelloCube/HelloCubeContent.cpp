// hellocube-content: the content tool (Tools/ContentBuilder/ContentTool.h)
// with the images the hellocube player registers; its sources are
// Examples/HelloCube/Data unless --data names others.
#include "HelloCubeImage.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/ContentBuilder/ContentTool.h"

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !VeltoEngine::UI::RegisterUIImage() ||
        !hello::RegisterHelloCubeImage())
        return 1;
    return RunContentTool(argc, argv, HELLOCUBE_SOURCE_DIR);
}
