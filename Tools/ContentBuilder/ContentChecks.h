#pragma once
// Content rules the game's scripts rely on when the data is played, checked
// on the objects as the builder made them: their stored fields, with each
// reference resolved through its file's externals, so what is checked is
// what the player will load. A content that would stop the game is refused
// before anything is written.
//
// - Every prefab in a tovanix.Level's "towerPrefabs" has a tower-bar button:
//   a tovanix.GUITowerButton, the first on a direct child of a
//   tovanix.GUICamera's "towerButtonsRoot", whose "towerPrefab" is that very
//   object (not merely one of the same name). The GUI's level start looks
//   each prefab up among the registered buttons and stops the level for one
//   it lacks. An empty entry is refused likewise.
// - Every row of a tovanix.Localizer's "texts" has at least three columns
//   (the key, then the texts of languages 0 and 1; a first start takes
//   language 1), and no two rows share a key: the text index raises on a
//   repeated key and leaves the rows after it out.
// - A tovanix.Wave's "monsterPrefab" and "bossPrefab" are stored active:
//   the monster manager activates only the copies it takes back from its
//   pool, and bosses and restored monsters are plain copies, so an inactive
//   prefab makes monsters that walk unseen. (A prefab in an assets file is
//   never active in play whatever its flag.)
// - Every Material names a shader.
// - Every MeshRenderer has a MeshFilter beside it whose mesh has vertices;
//   beside a TextMesh none is needed, and beside a script that builds the
//   mesh itself (the sprite managers, the GUI quads and bars) the filter may
//   be empty.
// - A GUI element, a renderer a tovanix.GUICamera draws (in the camera's
//   scene file, shown, on a layer of its culling mask), lies at least partly
//   inside the orthographic camera's view: half height "orthographic size",
//   as wide as the player settings' default screen aspect makes it (16:9
//   without one), from the near to the far plane. Its extent is its mesh's
//   bounds placed by the stored hierarchy. Hidden objects are left out: a
//   panel may wait outside the view until it is shown.
// - A tovanix.SceneButton's "scene" is a scene the build settings list (by
//   its file name without the extension): the loader would wait for a load
//   the engine refuses, behind a cover that never lifts. A content without
//   build settings has no list to hold it against.
// - A tovanix.PlanetStageIcon's "stageNumber" is a stage of the level
//   catalogue: the marker has no key to store its state under otherwise.
//
// The first fault found is reported, naming the file, the object's key and
// the field: level0: "Battle/tovanix.Level": towerPrefabs[1]: the tower
// prefab "sharedassets0.assets#TowerFast" has no tower-bar button (...); the
// later rules name the source file and the JSON path: level1.json:
// objects[2].components[1]: the mesh renderer of "Fill" draws nothing: ...
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tools/ContentBuilder/ContentBuilder.h"

// objects: every object made, as ContentBuilder::Objects(); fileNames: the
// files in the manifest's order; externals: per file of fileNames, the files
// its references reach (a stored file ID n names externals[n - 1]). False
// with error set at the first fault.
bool CheckContentRules(const std::vector<std::unique_ptr<ContentBuilder::MadeObject>>& objects,
                       const std::vector<std::string>& fileNames,
                       const std::vector<std::vector<std::string>>& externals, std::string& error);

// Every AudioClip that streams its data names a resource file of the build
// (resources: its name -> its bytes), a range inside it, and bytes the sound
// kit opens as a sound, through the kit's own open as the player makes it.
bool CheckAudioClipData(const std::vector<std::unique_ptr<ContentBuilder::MadeObject>>& objects,
                        const std::vector<std::string>& fileNames,
                        const std::vector<std::vector<std::string>>& externals,
                        const std::map<std::string, const std::vector<uint8_t>*>& resources, std::string& error);
