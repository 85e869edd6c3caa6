/*
 * Turns the command line into one run of the content tool and its exit status. RunContentTool
 * hands the arguments to RunContentCommand, which either queries the started runtime about classes
 * or parses the options and drives a ContentBuilder to seed, check or write. Results go to stdout,
 * while usage, errors and warnings go to stderr, so a script can read the output by itself. The
 * runtime is stopped after the command has returned, whatever its status.
 */
#include "Tools/ContentBuilder/ContentTool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ContentGame.h"

namespace
{
int Usage()
{
    std::fprintf(
        stderr,
        "usage: velto-content build <output folder> [--data <source folder>]\n"
        "       velto-content --check [--data <source folder>]\n"
        "       velto-content seed <preferences folder> [--data <source folder>] [--without-bot | --play | --watch]\n"
        "                                     [--learnt]\n"
        "       velto-content --classes\n"
        "       velto-content --describe <class>\n");
    return 2;
}

// Returning the status along with the message lets a failing branch end with a single return; bad
// arguments go through Usage instead, which gives 2.
int Report(const std::string& error)
{
    std::fprintf(stderr, "velto-content: %s\n", error.c_str());
    return 1;
}
} // namespace

namespace
{
int RunContentCommand(int argc, char** argv, const char* defaultSourceFolder)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--classes" || command == "--describe")
    {
        // argc counts the program name, so --classes must stand alone (2) and --describe takes
        // exactly one class (3); --data is refused here.
        if (argc != (command == "--classes" ? 2 : 3))
            return Usage();
        if (!StartContentRuntime())
            return Report("the engine could not be started");
        if (command == "--classes")
        {
            for (const std::string& name : ContentClassNames())
            {
                const std::string menuPath = ContentClassMenuPath(name);
                // Tabs separate the columns: name, then menu path, then order. An order of 0 is
                // left out, and a class without a menu path prints its name alone, even if it has
                // an order.
                if (menuPath.empty())
                    std::printf("%s\n", name.c_str());
                else if (const int32_t order = ContentClassMenuOrder(name); order != 0)
                    std::printf("%s\t%s\t%d\n", name.c_str(), menuPath.c_str(), order);
                else
                    std::printf("%s\t%s\n", name.c_str(), menuPath.c_str());
                // The fields' tooltips follow their class, indented.
                for (const auto& [field, tooltip] : ContentClassFieldTooltips(name))
                    std::printf("  %s\t%s\n", field.c_str(), tooltip.c_str());
            }
            return 0;
        }
        std::string text;
        std::string error;
        if (!DescribeContentClass(argv[2], text, error))
            return Report(error);
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    std::string target;
    std::string data = defaultSourceFolder != nullptr ? defaultSourceFolder : "Data";
    SeedMode mode = SeedMode::Bot;
    // Tells a chosen mode from the default, so a second mode option is refused: "seed prefs --play
    // --watch" takes Play, then ends in Usage.
    bool modeGiven = false;
    bool learnt = false;
    int at = 2;
    // The options start after the folder for build and seed (index 3), but right after the command
    // for --check (index 2).
    if (command == "build" || command == "seed")
    {
        if (argc < 3)
            return Usage();
        target = argv[2];
        at = 3;
    }
    else if (command != "--check")
        return Usage();
    for (; at < argc; ++at)
    {
        // A trailing --data without a value matches no branch and ends in Usage. When --data is
        // repeated, the last folder wins.
        if (std::strcmp(argv[at], "--data") == 0 && at + 1 < argc)
            data = argv[++at];
        else if (std::strcmp(argv[at], "--without-bot") == 0 && command == "seed" && !modeGiven)
            mode = SeedMode::WithoutBot, modeGiven = true;
        else if (std::strcmp(argv[at], "--play") == 0 && command == "seed" && !modeGiven)
            mode = SeedMode::Play, modeGiven = true;
        else if (std::strcmp(argv[at], "--watch") == 0 && command == "seed" && !modeGiven)
            mode = SeedMode::Watch, modeGiven = true;
        else if (std::strcmp(argv[at], "--learnt") == 0 && command == "seed" && !learnt)
            learnt = true;
        else
            return Usage();
    }

    ContentBuilder builder(data);
    if (command == "seed")
    {
        const auto& seedPreferences = ContentGame().seedPreferences;
        if (!seedPreferences)
            return Report("this content tool has no seed command (a game's own tool gives it)");
        // The first stage's key is all a seed needs: the objects are the
        // build's to make and check (making them took most of a seed's time).
        if (!builder.LoadStages())
            return Report(builder.Error());
        if (builder.Stages().empty())
            return Report("the sources name no stage to seed");
        std::string error;
        // --learnt: a returning player, who has completed every stage once.
        std::vector<std::string> completed;
        if (learnt)
            for (const auto& stage : builder.Stages())
                completed.push_back(stage.stage);
        if (!seedPreferences(target, builder.Stages().front().stage, mode, error, completed))
            return Report(error);
        std::printf("velto-content: seeded %s for %s\n", target.c_str(), builder.Stages().front().stage.c_str());
        return 0;
    }
    // Check runs only once Load has succeeded, and both leave their message in Error().
    if (!builder.Load() || !builder.Check())
        return Report(builder.Error());
    // Warnings leave the exit status alone.
    for (const std::string& warning : builder.Warnings())
        std::fprintf(stderr, "velto-content: warning: %s\n", warning.c_str());
    if (command == "--check")
    {
        std::printf("velto-content: the sources check out (%zu objects in %zu files)\n", builder.Objects().size(),
                    builder.FileNames().size());
        return 0;
    }
    // WriteFolder fills this with the files, so the count and hash below need no second read of
    // the folder.
    ContentBuilder::FileBytes files;
    if (!builder.WriteFolder(target, &files))
        return Report(builder.Error());
    std::printf("velto-content: %zu files, %zu objects, content hash %s\n", files.size(), builder.Objects().size(),
                ContentBuilder::ContentHash(files).c_str());
    return 0;
}
} // namespace

int RunContentTool(int argc, char** argv, const char* defaultSourceFolder)
{
    // The builder is local to RunContentCommand, so it is destroyed before the runtime stops.
    const int status = RunContentCommand(argc, argv, defaultSourceFolder);
    // The script objects nothing holds are finalised, so the engine records
    // they own are freed before the process ends.
    StopContentRuntime();
    return status;
}
