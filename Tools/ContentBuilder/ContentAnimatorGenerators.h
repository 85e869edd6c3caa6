#pragma once
// The Animator's generated assets (ContentGenerators.h lists every
// generator):
//   {"class": "AnimationClip", "generate": {"animatorClip": {"path": "Float",
//    "channel": "position" | "scale", "rate": 30, "loop": true,
//    "keys": [[time, x, y, z], ...]}}}
//       a clip for the Animator (not a legacy clip) that moves or scales the
//       transform at "path" below the animated object (the names of the
//       children on the way, joined by "/"), along straight segments between
//       the keys (the first at 0, each later one after the one before; 2 to
//       256 keys, at most 60 s), sampled "rate" times a second (1 to 120,
//       default 30); "loop" (default false) repeats it while its state plays;
//   {"class": "AnimatorController", "generate": {"animatorController": {
//    "layer": "Base Layer", "states": [{"name": "Idle", "clip": 0,
//    "speed": 1}, ...]}}}
//       one layer of full weight whose states each play one clip, by its
//       index in the object's own "m_AnimationClips" field (which the source
//       gives as references); the first state is where the Animator starts,
//       and the others are reached by playing them by name (no parameters,
//       no transitions). The name table holds the layer, each state and each
//       state's "<layer>.<state>" path, so the names read back.
//   {"class": "Avatar", "generate": {"avatar": {"skeleton": "Knight",
//    "humanoid": true, "footSpacing": 0.1}}}
//       an avatar made from the hierarchy of the same-source game object
//       named "skeleton" (the object the Animator sits on is the root; every
//       transform below it is a node, named after its game object, in its
//       local rest pose). With "humanoid" (default false) the human bones
//       are the nodes named after them ("Hips", "LeftUpperLeg", …; every bone
//       the evaluation needs must be there); "footSpacing" (default 0, 0 to
//       1) is the sideways spacing the foot goals keep.
// All three fill the object being made; the builder's write then stores it.
#include <string>

#include "Tools/ContentBuilder/ContentGenerators.h"

bool GenerateAnimatorClip(const rapidjson::Value& recipe, const std::string& path, ContentGeneratorContext& context,
                          std::string& error);
bool GenerateAvatar(const rapidjson::Value& recipe, const std::string& path, ContentGeneratorContext& context,
                    std::string& error);
bool GenerateAnimatorController(const rapidjson::Value& recipe, const std::string& path,
                                const rapidjson::Document& fields, ContentGeneratorContext& context,
                                std::string& error);
