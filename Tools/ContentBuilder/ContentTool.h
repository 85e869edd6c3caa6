#pragma once
// The content tool's command line, for velto-content and for a game's own
// tool: builds the player's data folder from the JSON sources.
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
//       the objects. Only a tool whose game gives the seed step has it
//       (ContentGame.h).
//   velto-content --classes
//       lists the classes a source can name;
//   velto-content --describe <Class>
//       prints the class's stored fields with their types and defaults.
// Exit status 0 on success, 1 for bad sources or a failed write, 2 for bad
// usage. Errors name the source file and the JSON path.
//
// A game's own tool is a main that registers the script images its player
// registers (the engine's, the UI library's if it uses it, its own) and calls
// RunContentTool; the sources' script manager names the images to use
// ("m_AssemblyNames"), and a script component finds its class in the first
// of them that has it. A game whose sources need its own code at build time
// (its stage catalogue, its path curve, its seed) sets those steps first
// (SetContentGameSteps, ContentGame.h). velto-content is that main for
// Tovanix; hellocube-content (Examples/HelloCube) for a game that needs none.

// The command above on argc/argv; defaultSourceFolder is the source folder
// without --data. Returns the exit status.
int RunContentTool(int argc, char** argv, const char* defaultSourceFolder);
