// The Animator's assets made by the builder: a clip that moves or scales one
// transform below the animated object, and a one-layer controller whose
// states each play one of its clips. The Animator reads both in their
// compiled forms (the clip's muscle constant, the controller's constant),
// which no source could spell out field by field, so the generators fill the
// objects and the builder's own write stores them.
#include "Tools/ContentBuilder/ContentAnimatorGenerators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <new>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Avatar.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/MemoryCacheWriter.h"

namespace
{
// These three go into the clip's binding: typeID names the transform class and attribute the
// channel, so together they say which vector the three sampled curves drive.
constexpr int32_t kAnimatorTransformClassID = 4;
constexpr uint32_t kAnimatorChannelPosition = 1;
constexpr uint32_t kAnimatorChannelScale = 3;
constexpr size_t kAnimatorMaxKeys = 256;
constexpr size_t kAnimatorMaxStates = 32;
// With the rate limit below, this bounds the sample array: 60 seconds at 120 samples a second
// gives 60 * 120 + 1 = 7201 frames of three floats, 21603 in total, which fits the 32-bit counts
// used for it.
constexpr double kAnimatorMaxSeconds = 60.0;
constexpr double kAnimatorMaxRate = 120.0;
constexpr double kAnimatorMaxValue = 100000.0;
constexpr size_t kAnimatorMaxNameLength = 256;

// Only the named members may appear: a misspelt one would otherwise be lost.
bool AnimatorOnlyMembers(const rapidjson::Value& object, std::initializer_list<const char*> names,
                         const std::string& path, std::string& error)
{
    // Looks at member names alone. A missing member or one of the wrong type passes here, so the
    // callers still check presence, type and range themselves.
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        const std::string name = member->name.GetString();
        if (std::none_of(names.begin(), names.end(), [&](const char* known) { return name == known; }))
        {
            error = path + "." + name + ": unknown member";
            return false;
        }
    }
    return true;
}

// CRC-32 over the text's bytes, without a terminator. The clip's binding path, the layer and state
// IDs and the keys of the controller's name table all come from here, so they have to keep using
// the same hash to find one another.
uint32_t AnimatorNameHash(const std::string& text)
{
    return Crc32End(Crc32Update(Crc32Begin(), text.data(), text.size()));
}

// Reads a required name. A missing member, a value that is not a string, an empty string and one
// that is too long all give the same message, and out is left as it was.
bool AnimatorName(const rapidjson::Value& object, const char* member, const std::string& path, std::string& out,
                  std::string& error)
{
    const auto found = object.FindMember(member);
    if (found == object.MemberEnd() || !found->value.IsString() || found->value.GetStringLength() == 0 ||
        found->value.GetStringLength() > kAnimatorMaxNameLength)
    {
        error =
            path + "." + member + ": expected a name of 1 to " + std::to_string(kAnimatorMaxNameLength) + " characters";
        return false;
    }
    out.assign(found->value.GetString(), found->value.GetStringLength());
    return true;
}

// Both ends of the range are allowed. The test is written as "not inside the range", so a NaN,
// which compares false with everything, is refused as well. out changes only on success.
bool AnimatorNumber(const rapidjson::Value& value, double low, double high, const std::string& path, double& out,
                    std::string& error)
{
    if (!value.IsNumber() || !(value.GetDouble() >= low && value.GetDouble() <= high))
    {
        error = path + ": expected a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = value.GetDouble();
    return true;
}

// One key of the recipe: [0.5, 1, 2, 3] becomes time 0.5 with the value {1, 2, 3}.
struct AnimatorKey
{
    double time = 0.0;
    double value[3] = {0.0, 0.0, 0.0};
};

// Appends to keys, which the caller passes in empty. At least two keys, the first at 0 and the
// times strictly rising, mean that the last time is above 0 and that no segment has a zero length;
// the frame count and the interpolation build on this.
bool ReadAnimatorKeys(const rapidjson::Value& recipe, const std::string& path, std::vector<AnimatorKey>& keys,
                      std::string& error)
{
    const auto found = recipe.FindMember("keys");
    if (found == recipe.MemberEnd() || !found->value.IsArray() || found->value.Size() < 2 ||
        found->value.Size() > kAnimatorMaxKeys)
    {
        error = path + ".keys: expected 2 to " + std::to_string(kAnimatorMaxKeys) + " keys";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < found->value.Size(); ++i)
    {
        const rapidjson::Value& entry = found->value[i];
        const std::string at = path + ".keys[" + std::to_string(i) + "]";
        if (!entry.IsArray() || entry.Size() != 4)
        {
            error = at + ": expected [time, x, y, z]";
            return false;
        }
        AnimatorKey key;
        if (!AnimatorNumber(entry[0], 0.0, kAnimatorMaxSeconds, at + "[0]", key.time, error))
            return false;
        for (rapidjson::SizeType c = 0; c < 3; ++c)
            if (!AnimatorNumber(entry[c + 1], -kAnimatorMaxValue, kAnimatorMaxValue,
                                at + "[" + std::to_string(c + 1) + "]", key.value[c], error))
                return false;
        // The first entry is compared with 0 and does not touch keys.back(), since keys is still
        // empty then. Later entries must be strictly greater: times 0, 0.5, 0.5 fail at keys[2].
        if (i == 0 ? key.time != 0.0 : key.time <= keys.back().time)
        {
            error = at + "[0]: the first key is at 0 and each later one after the one before";
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

// The value of the keys' straight segments at time t (held after the last).
double AnimatorKeyValue(const std::vector<AnimatorKey>& keys, double t, int component)
{
    // Takes the first segment whose end is not before t. With keys 0 at time 0 and 10 at time 2, t
    // = 0.5 gives f = 0.25 and the value 2.5. A t exactly on a key gives f = 1 in the segment that
    // ends there, so the key's own value comes out.
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time)
        {
            const double span = keys[i].time - keys[i - 1].time;
            const double f = span > 0.0 ? (t - keys[i - 1].time) / span : 1.0;
            return keys[i - 1].value[component] + f * (keys[i].value[component] - keys[i - 1].value[component]);
        }
    return keys.back().value[component];
}

// Builds a record inside the arena with placement new. The arena owns the memory: the record is
// not deleted on its own, and pointers to it are good only as long as the arena lives.
template <typename T>
T* NewAnimatorRecord(sorvik::memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}
} // namespace

// Reads and checks the whole recipe first, so a refused recipe leaves the clip untouched. Then it
// fills the clip's muscle constant with evenly spaced samples of the keys and binds the three
// curves to the hashed target path.
bool GenerateAnimatorClip(const rapidjson::Value& recipe, const std::string& path, ContentGeneratorContext& context,
                          std::string& error)
{
    AnimationClip* clip = context.object != nullptr ? ObjectCast<AnimationClip>(context.object) : nullptr;
    if (clip == nullptr)
    {
        error = path + ": the animator clip generator makes an AnimationClip, not this class";
        return false;
    }
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    if (!AnimatorOnlyMembers(recipe, {"path", "channel", "rate", "loop", "keys"}, path, error))
        return false;
    std::string target;
    if (!AnimatorName(recipe, "path", path, target, error))
        return false;
    // Without a "channel" member the clip moves its target. A member that is present must be one
    // of the two words, so a wrong type is refused and does not fall back to position.
    uint32_t channel = kAnimatorChannelPosition;
    const auto channelMember = recipe.FindMember("channel");
    if (channelMember != recipe.MemberEnd())
    {
        const bool position =
            channelMember->value.IsString() && std::strcmp(channelMember->value.GetString(), "position") == 0;
        const bool scale =
            channelMember->value.IsString() && std::strcmp(channelMember->value.GetString(), "scale") == 0;
        if (!position && !scale)
        {
            error = path + ".channel: expected \"position\" or \"scale\"";
            return false;
        }
        channel = scale ? kAnimatorChannelScale : kAnimatorChannelPosition;
    }
    double rate = 30.0;
    const auto rateMember = recipe.FindMember("rate");
    // AnimatorNumber writes rate only when the member exists and fits, so 30 stays in place
    // otherwise.
    if (rateMember != recipe.MemberEnd() &&
        !AnimatorNumber(rateMember->value, 1.0, kAnimatorMaxRate, path + ".rate", rate, error))
        return false;
    bool loop = false;
    const auto loopMember = recipe.FindMember("loop");
    if (loopMember != recipe.MemberEnd())
    {
        if (!loopMember->value.IsBool())
        {
            error = path + ".loop: expected true or false";
            return false;
        }
        loop = loopMember->value.GetBool();
    }
    std::vector<AnimatorKey> keys;
    if (!ReadAnimatorKeys(recipe, path, keys, error))
        return false;

    // A write gives the clip its default muscle constant to fill.
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    // The bytes in scratch are not used any further. The call is made for what it does to the
    // clip, and the null test covers a clip that still has no constant afterwards.
    if (!WriteObjectToMemory(*clip, scratch, kTransferNoOptions) || clip->GetMuscleClip() == nullptr)
    {
        error = path + ": the clip's muscle data could not be made";
        return false;
    }
    const double stop = keys.back().time;
    // Rounded up so that the last key is covered, plus one for the frame at time 0. At 30 samples
    // a second, 2 s gives 60 + 1 = 61 frames, and 1.01 s gives ceil(30.3) + 1 = 32.
    const int32_t frames = static_cast<int32_t>(std::ceil(stop * rate)) + 1;
    clip->SetLegacy(false);
    sorvik::ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = static_cast<float>(stop);
    muscle.m_LoopTime = loop;
    sorvik::DenseClip& dense = muscle.m_Clip->m_DenseClip;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = static_cast<float>(rate);
    dense.m_FrameCount = frames;
    dense.m_BeginTime = 0.0f;
    // The samples come from the clip's own allocator because the constant stays in the clip after
    // this function returns. They lie frame by frame, x, y, z: the y of frame 2 is at 2 * 3 + 1 =
    // 7.
    dense.m_SampleArray.Resize(static_cast<uint32_t>(frames) * 3u, clip->GetMuscleClipAllocator());
    for (int32_t f = 0; f < frames; ++f)
    {
        // The last frame can fall past the final key when the length is no whole number of frames:
        // frame 31 at rate 30 is 1.033 s in a clip of 1.01 s. The clamp samples it at the stop
        // time.
        const double t = std::min(static_cast<double>(f) / rate, stop);
        for (int c = 0; c < 3; ++c)
            dense.m_SampleArray[static_cast<uint32_t>(f * 3 + c)] = static_cast<float>(AnimatorKeyValue(keys, t, c));
    }
    // Room for the constant and its samples when the clip is read back.
    clip->m_MuscleClipSize = 4096u + static_cast<uint32_t>(frames) * 3u * sizeof(float);
    // One binding stands for the three curves, since the channel is a whole vector. The list is
    // cleared first so that this binding is the sole one and lines up with the samples.
    GenericBinding binding;
    binding.path = AnimatorNameHash(target);
    binding.attribute = channel;
    binding.typeID = kAnimatorTransformClassID;
    clip->m_ClipBindingConstant.genericBindings.Clear();
    clip->m_ClipBindingConstant.genericBindings.PushBack(binding);
    return true;
}

// Builds a controller constant in a local arena, checks it, writes it into a stored record and
// lets the controller read that record. The fields document is used just to count the clips that
// the states may index.
bool GenerateAnimatorController(const rapidjson::Value& recipe, const std::string& path,
                                const rapidjson::Document& fields, ContentGeneratorContext& context, std::string& error)
{
    AnimatorController* controller =
        context.object != nullptr ? ObjectCast<AnimatorController>(context.object) : nullptr;
    if (controller == nullptr)
    {
        error = path + ": the animator controller generator makes an AnimatorController, not this class";
        return false;
    }
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    if (!AnimatorOnlyMembers(recipe, {"layer", "states"}, path, error))
        return false;
    std::string layerName;
    if (!AnimatorName(recipe, "layer", path, layerName, error))
        return false;
    // A missing or malformed "m_AnimationClips" counts as no clips, so the index check in the loop
    // below then refuses the first state.
    const auto clips = fields.FindMember("m_AnimationClips");
    const rapidjson::SizeType clipCount =
        clips != fields.MemberEnd() && clips->value.IsArray() ? clips->value.Size() : 0;
    const auto states = recipe.FindMember("states");
    if (states == recipe.MemberEnd() || !states->value.IsArray() || states->value.Size() == 0 ||
        states->value.Size() > kAnimatorMaxStates)
    {
        error = path + ".states: expected 1 to " + std::to_string(kAnimatorMaxStates) + " states";
        return false;
    }

    // The constant's records live in this arena and end with the function. The controller receives
    // them as bytes through the record written below, so it keeps no pointer into the arena.
    sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
    sorvik::ScopedBlobAllocator scope(arena);
    sorvik::ControllerConstant constant;
    constant.m_LayerArray.Resize(1, arena);
    sorvik::LayerConstant* layer = NewAnimatorRecord<sorvik::LayerConstant>(arena);
    layer->m_DefaultWeight = 1.0f;
    layer->m_IKPass = false;
    layer->m_Binding = AnimatorNameHash(layerName);
    constant.m_LayerArray[0].Set(layer);
    constant.m_StateMachineArray.Resize(1, arena);
    sorvik::StateMachineConstant* machine = NewAnimatorRecord<sorvik::StateMachineConstant>(arena);
    machine->m_MotionSetCount = 1;
    machine->m_StateConstantArray.Resize(states->value.Size(), arena);
    constant.m_StateMachineArray[0].Set(machine);
    // Hash to text, for reading names back. The layer's name goes in first, so a state with the
    // same name as the layer is refused by the duplicate check below.
    std::map<uint32_t, core::string> names;
    names[layer->m_Binding] = core::string(layerName.c_str());
    for (rapidjson::SizeType i = 0; i < states->value.Size(); ++i)
    {
        const rapidjson::Value& entry = states->value[i];
        const std::string at = path + ".states[" + std::to_string(i) + "]";
        std::string stateName;
        if (!entry.IsObject())
        {
            error = at + ": expected an object";
            return false;
        }
        if (!AnimatorOnlyMembers(entry, {"name", "clip", "speed"}, at, error) ||
            !AnimatorName(entry, "name", at, stateName, error))
            return false;
        const auto clipMember = entry.FindMember("clip");
        // IsUint refuses negative and fractional numbers, which leaves the upper end to compare:
        // with three clips the indices 0 to 2 pass.
        if (clipMember == entry.MemberEnd() || !clipMember->value.IsUint() || clipMember->value.GetUint() >= clipCount)
        {
            error = at + ".clip: expected the index of one of the " + std::to_string(clipCount) +
                    " clips in m_AnimationClips";
            return false;
        }
        double speed = 1.0;
        const auto speedMember = entry.FindMember("speed");
        if (speedMember != entry.MemberEnd() &&
            !AnimatorNumber(speedMember->value, 0.0, 100.0, at + ".speed", speed, error))
            return false;
        // A state is known by its short name and by its full path: "Idle" in the layer "Base
        // Layer" is also "Base Layer.Idle". Both hashes go into the state and into the name table.
        const std::string fullPath = layerName + "." + stateName;
        const uint32_t nameHash = AnimatorNameHash(stateName);
        // The check is on the hash, because that is what a state is looked up by: two names with
        // an equal hash could not be told apart.
        if (names.count(nameHash) != 0)
        {
            error = at + ".name: \"" + stateName + "\" is already a name of this controller";
            return false;
        }
        names[nameHash] = core::string(stateName.c_str());
        names[AnimatorNameHash(fullPath)] = core::string(fullPath.c_str());

        // Each state carries one blend tree with a single node, and that node names the clip. The
        // index array's one entry, 0, points at that tree.
        sorvik::StateConstant* state = NewAnimatorRecord<sorvik::StateConstant>(arena);
        state->m_NameID = nameHash;
        state->m_FullPathID = AnimatorNameHash(fullPath);
        state->m_Speed = static_cast<float>(speed);
        state->m_BlendTreeConstantIndexArray.Resize(1, arena);
        state->m_BlendTreeConstantIndexArray[0] = 0;
        state->m_BlendTreeConstantArray.Resize(1, arena);
        sorvik::BlendTreeConstant* tree = NewAnimatorRecord<sorvik::BlendTreeConstant>(arena);
        state->m_BlendTreeConstantArray[0].Set(tree);
        tree->m_NodeArray.Resize(1, arena);
        tree->m_NodeArray[0].Set(NewAnimatorRecord<sorvik::BlendTreeNodeConstant>(arena));
        // The clip's position in the controller's "m_AnimationClips", checked against clipCount
        // above.
        tree->m_NodeArray[0]->m_ClipID = clipMember->value.GetUint();
        machine->m_StateConstantArray[i].Set(state);
    }
    // No parameters: the states are reached by playing them by name.
    constant.m_Values.Set(NewAnimatorRecord<sorvik::ValueArrayConstant>(arena));
    constant.m_DefaultValues.Set(NewAnimatorRecord<sorvik::ValueArray>(arena));
    // Validated before it is stored, so a problem is reported against the recipe's path while the
    // controller is still unchanged.
    const std::string problem = sorvik::ValidateControllerConstant(constant);
    if (!problem.empty())
    {
        error = path + ": the controller would not load: " + problem;
        return false;
    }

    // The controller takes its constant the way it loads one: from its stored
    // record, here written around the constant just made.
    dynamic_array<uint8_t> record(kMemTempAlloc);
    {
        // The block ends the writer and the transfer, after Finish, before the record is read
        // back. The name and the bool are followed by an align because their lengths can leave the
        // position uneven.
        MemoryCacheWriter writer(record);
        DirectBinaryWrite transfer(kTransferNoOptions);
        transfer.GetCursor().Init(writer);
        // The read below loads the name along with the rest, so the controller's present name is
        // written into the record to survive it.
        core::string name(controller->GetName());
        uint32_t size = 4096;
        TransferField(transfer, "m_Name", name);
        TransferAlign(transfer);
        TransferField(transfer, "m_ControllerSize", size);
        TransferField(transfer, "m_Controller", constant);
        int32_t none = 0;
        // A zero count stands for each of these empty arrays. The name table is filled after the
        // read, and the clips come from the source's own "m_AnimationClips" field.
        for (const char* field : {"m_TOS", "m_AnimationClips", "ranges", "indices", "m_StateMachineBehaviours"})
            TransferField(transfer, field, none);
        bool multiThreaded = true;
        TransferField(transfer, "m_MultiThreadedStateMachine", multiThreaded);
        TransferAlign(transfer);
        transfer.GetCursor().Finish();
    }
    if (!ReadObjectFromMemory(*controller, record, kTransferNoOptions) ||
        controller->GetControllerConstant() == nullptr)
    {
        error = path + ": the controller refused its constant";
        return false;
    }
    // Has to follow the read, because the record carries an empty table.
    controller->EditNameTable() = names;
    return true;
}

// Checks the recipe, asks the context for the named hierarchy as a flat list of nodes, copies it
// into a skeleton description and has the avatar build itself from that.
bool GenerateAvatar(const rapidjson::Value& recipe, const std::string& path, ContentGeneratorContext& context,
                    std::string& error)
{
    Avatar* avatar = context.object != nullptr ? ObjectCast<Avatar>(context.object) : nullptr;
    if (avatar == nullptr)
    {
        error = path + ": the avatar generator makes an Avatar, not this class";
        return false;
    }
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    if (!AnimatorOnlyMembers(recipe, {"skeleton", "humanoid", "footSpacing"}, path, error))
        return false;
    std::string skeletonName;
    if (!AnimatorName(recipe, "skeleton", path, skeletonName, error))
        return false;
    bool humanoid = false;
    if (const auto member = recipe.FindMember("humanoid"); member != recipe.MemberEnd())
    {
        if (!member->value.IsBool())
        {
            error = path + ".humanoid: expected true or false";
            return false;
        }
        humanoid = member->value.GetBool();
    }
    AvatarSkeletonDescription description;
    if (const auto member = recipe.FindMember("footSpacing"); member != recipe.MemberEnd())
    {
        if (!member->value.IsNumber() || member->value.GetDouble() < 0.0 || member->value.GetDouble() > 1.0)
        {
            error = path + ".footSpacing: expected a number from 0 to 1";
            return false;
        }
        description.footSpacing = member->value.GetFloat();
    }
    std::vector<ContentSkeletonNode> nodes;
    // A context without a skeleton callback gets a message of its own, as no callback has run to
    // fill error.
    if (!context.skeleton || !context.skeleton(skeletonName, nodes, error))
    {
        error =
            path + ".skeleton: " + (context.skeleton ? error : std::string("no game objects to take a skeleton from"));
        return false;
    }
    // Parents are indices into this same list, so the nodes are copied one for one in their order.
    // Dropping or reordering one would leave later parent indices pointing at the wrong node.
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        AvatarSkeletonNode node;
        // Node 0 is the root and is stored without its name.
        node.name = i == 0 ? std::string() : nodes[i].name;
        node.parent = nodes[i].parent;
        // The root is the Animator's own object: its placement is the
        // Animator's, not the skeleton's.
        if (i > 0)
        {
            node.local.t = sorvik::float3{nodes[i].position.x, nodes[i].position.y, nodes[i].position.z, 0.0f};
            node.local.q =
                sorvik::float4{nodes[i].rotation[0], nodes[i].rotation[1], nodes[i].rotation[2], nodes[i].rotation[3]};
            node.local.s = sorvik::float3{nodes[i].scale.x, nodes[i].scale.y, nodes[i].scale.z, 0.0f};
        }
        description.nodes.push_back(node);
    }
    // The mapping goes by node names, so it can run only after the nodes have been added.
    if (humanoid)
        description.MapHumanBonesByName();
    std::string problem;
    if (!avatar->BuildFromSkeleton(description, problem))
    {
        error = path + ": the skeleton \"" + skeletonName + "\" makes no avatar: " + problem;
        return false;
    }
    return true;
}
