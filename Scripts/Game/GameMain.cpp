// tovanix: the game's program. It is the engine's player with the engine's,
// the UI library's and the game's script images registered before the script
// runtime starts, so the data folder's scenes can bring the game's behaviours
// to life. Its options and exit status are the player's (Classes/PlayerMain.cpp), and:
//   -report   print the level's result line when its end screen shows, stop,
//             and exit 0 only for a won level (Scripts/Game/RunReport.h)
//   -report-return
//             the same line, then the player goes on until the level select
//             after the battle has come to rest, and one more line names its
//             scene and the stage states it shows (Scripts/Game/RunReport.h)
//   -settings <file>
//             the game's saving and online settings (scramble table and
//             initial offset, signing secrets, service address; see
//             Scripts/Game/Progress/ProgressSettings.h), kept out of the
//             source tree. Without it the identity table, offset 0, no
//             secrets and no service address hold; an unreadable or invalid
//             file stops the program with status 2 before anything is stored
//   -stage <key>
//             play that stage of the level catalogue (e.g. Stage_12) instead
//             of the first scene's: once the first level is awake, the stage's
//             scene is opened by itself, as the end dialog's continue does
//             (Scripts/Game/StageStart.h); a malformed key is status 2
#include <cstdio>
#include <cstring>
#include <string>

#include "Classes/PlayerMain.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/Game/RunReport.h"
#include "Scripts/Game/StageStart.h"
#include "Scripts/Game/ToolPanels/ToolPanelsImage.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

int main(int argc, char** argv)
{
    std::string settingsError;
    if (!tovanix::ProgressSettings::LoadFromArguments(argc, argv, &settingsError))
    {
        std::fprintf(stderr, "tovanix: the game settings were not loaded: %s\n", settingsError.c_str());
        return 2;
    }
    std::string stage;
    std::string stageError;
    if (!tovanix::stagestart::ParseArguments(argc, argv, &stage, &stageError))
    {
        std::fprintf(stderr, "tovanix: %s\n", stageError.c_str());
        return 2;
    }
    // The tool panels stand on the UI library, above the game's own library:
    // the program, which links both, adds them to the game image.
    tovanix::SetGameImageExtension(&tovanix::DescribeToolPanelClasses);
    if (!VeltoEngine::RegisterVeltoEngineImage() || !VeltoEngine::UI::RegisterUIImage() ||
        !tovanix::RegisterGameImage())
        return 1;
    tovanix::stagestart::Install(stage);
    bool report = false;
    bool reportReturn = false;
    for (int i = 1; i < argc; ++i)
    {
        report = report || std::strcmp(argv[i], "-report") == 0;
        reportReturn = reportReturn || std::strcmp(argv[i], "-report-return") == 0;
    }
    report = report || reportReturn;
    if (!report)
    {
        SetPlayerTickObserver([](long) { tovanix::stagestart::Step(); });
        return RunPlayer(argc, argv);
    }
    tovanix::runreport::Install(reportReturn);
    return tovanix::runreport::Finish(RunPlayer(argc, argv));
}
