#pragma once
// The built-in resources' default GUI skin ("GameSkin/GameSkin.guiskin", a
// script GUISkin) and its 26 textures: small framed images the skin's styles
// stretch by their borders, with light text on dark backgrounds, so that
// laid-out controls read over any scene.
#include <cstdint>
#include <utility>
#include <vector>

class Object;
class Texture2D;

// The skin's first and last texture rows, in the catalogue's order.
inline constexpr int64_t kDefaultSkinID = 11000;
inline constexpr int64_t kDefaultSkinFirstTextureID = 11001;
inline constexpr int64_t kDefaultSkinLastTextureID = 11026;
inline constexpr int64_t kGUISkinScriptID = 12001;

// Fills the texture of that row with its picture.
void FillDefaultSkinTexture(Texture2D& texture, int64_t localIdentifier);
// Makes the skin object under the instance ID, its script the skin script
// already among builtins, its styles over the textures among builtins. Null
// without a script runtime that knows VeltoEngine.GUISkin (the data-folder
// maker runs none): the row is then left out.
Object* MakeDefaultSkin(int32_t instanceID, const std::vector<std::pair<int64_t, Object*>>& builtins);
