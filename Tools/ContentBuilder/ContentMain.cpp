// velto-content: builds the player's data folder from the JSON sources.
//   velto-content build <output folder> [--data <source folder>]
//       writes the files and prints the content hash;
//   velto-content --check [--data <source folder>]
//       reads and checks the sources without writing;
//   velto-content seed <preferences folder> [--data <source folder>] [--without-bot | --play | --watch]
//       writes the preferences a run of the first stage starts from: the
//       debug window's bot playing it at its speed; --without-bot the same
//       speed without the bot; --play a person's run (no bot, speed 1, the
//       bot's next stage forgotten); --watch as --play with the bot playing.
//       It reads the manifest only (the stages it names); the build checks
//       the objects.
//   velto-content --classes
//       lists the classes a source can name;
//   velto-content --describe <Class>
//       prints the class's stored fields with their types and defaults.
// Exit status 0 on success, 1 for bad sources or a failed write, 2 for bad
// usage. Errors name the source file and the JSON path.
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ContentSeed.h"

namespace
{
int Usage()
{
    std::fprintf(
        stderr,
        "usage: velto-content build <output folder> [--data <source folder>]\n"
        "       velto-content --check [--data <source folder>]\n"
        "       velto-content seed <preferences folder> [--data <source folder>] [--without-bot | --play | --watch]\n"
        "       velto-content --classes\n"
        "       velto-content --describe <class>\n");
    return 2;
}

int Report(const std::string& error)
{
    std::fprintf(stderr, "velto-content: %s\n", error.c_str());
    return 1;
}

int RunCommand(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--classes" || command == "--describe")
    {
        if (argc != (command == "--classes" ? 2 : 3))
            return Usage();
        if (!StartContentRuntime())
            return Report("the engine could not be started");
        if (command == "--classes")
        {
            for (const std::string& name : ContentClassNames())
                std::printf("%s\n", name.c_str());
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
    std::string data = VELTO_CONTENT_SOURCE_DIR;
    SeedMode mode = SeedMode::Bot;
    bool modeGiven = false;
    int at = 2;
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
        if (std::strcmp(argv[at], "--data") == 0 && at + 1 < argc)
            data = argv[++at];
        else if (std::strcmp(argv[at], "--without-bot") == 0 && command == "seed" && !modeGiven)
            mode = SeedMode::WithoutBot, modeGiven = true;
        else if (std::strcmp(argv[at], "--play") == 0 && command == "seed" && !modeGiven)
            mode = SeedMode::Play, modeGiven = true;
        else if (std::strcmp(argv[at], "--watch") == 0 && command == "seed" && !modeGiven)
            mode = SeedMode::Watch, modeGiven = true;
        else
            return Usage();
    }

    ContentBuilder builder(data);
    if (command == "seed")
    {
        // The first stage's key is all a seed needs: the objects are the
        // build's to make and check (making them took most of a seed's time).
        if (!builder.LoadStages())
            return Report(builder.Error());
        if (builder.Stages().empty())
            return Report("the sources name no stage to seed");
        std::string error;
        if (!SeedPreferences(target, builder.Stages().front().stage, mode, error))
            return Report(error);
        std::printf("velto-content: seeded %s for %s\n", target.c_str(), builder.Stages().front().stage.c_str());
        return 0;
    }
    if (!builder.Load() || !builder.Check())
        return Report(builder.Error());
    if (command == "--check")
    {
        std::printf("velto-content: the sources check out (%zu objects in %zu files)\n", builder.Objects().size(),
                    builder.FileNames().size());
        return 0;
    }
    ContentBuilder::FileBytes files;
    if (!builder.WriteFolder(target, &files))
        return Report(builder.Error());
    std::printf("velto-content: %zu files, %zu objects, content hash %s\n", files.size(), builder.Objects().size(),
                ContentBuilder::ContentHash(files).c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const int status = RunCommand(argc, argv);
    StopContentRuntime();
    return status;
}
