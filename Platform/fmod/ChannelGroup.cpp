// Channel groups: a head unit that sums child groups and the group's voices,
// then a chain of added units whose last one feeds the parent's head.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/fmod/KitInternal.h"

namespace
{
fmodkit::GroupImpl* KitGroup(FMOD::ChannelGroup* group)
{
    return static_cast<fmodkit::GroupImpl*>(group);
}

// Unlinks a group in both places that record it, the parent's children list and the DSP graph.
// Only the outputs of top are cut, so the group's own chain and subtree stay whole. A group with
// no parent is left as it is. The callers already hold the system lock.
void KitDetachFromParent(fmodkit::GroupImpl* group)
{
    if (group->parent == nullptr)
        return;
    auto& siblings = group->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
    fmodkit::DisconnectAll(group->top, false, true);
    group->parent = nullptr;
}
} // namespace

namespace FMOD
{
FMOD_RESULT ChannelGroup::release()
{
    fmodkit::GroupImpl* self = KitGroup(this);
    fmodkit::SystemImpl* system = self->system;
    std::lock_guard<std::recursive_mutex> guard(system->lock);
    if (self == system->master)
        return FMOD_ERR_INVALID_HANDLE;
    // Children and voices move up to the parent (or the master group).
    fmodkit::GroupImpl* parent = self->parent != nullptr ? self->parent : system->master;
    // Loops over a copy, because KitDetachFromParent erases from self->children while the loop
    // runs. addGroup takes the system lock again, which works because the mutex is recursive.
    for (fmodkit::GroupImpl* child : std::vector<fmodkit::GroupImpl*>(self->children))
    {
        KitDetachFromParent(child);
        parent->addGroup(child);
    }
    // Voices name their group by pointer, so those in this group are repointed before self is
    // deleted; otherwise they would keep a dangling pointer.
    for (fmodkit::Voice& voice : system->voices)
        if (voice.generation != 0 && voice.group == self)
            voice.group = parent;
    KitDetachFromParent(self);
    // Units added to the group go with it; the head is the group's own.
    fmodkit::DSPImpl* unit = self->top;
    while (unit != nullptr && unit != self->head)
    {
        // The unit below is read first, since DisconnectAll empties the inputs that this walk
        // follows down from top to head.
        fmodkit::DSPImpl* below = unit->inputs.empty() ? nullptr : unit->inputs.front()->input;
        fmodkit::DisconnectAll(unit, true, true);
        unit = below;
    }
    system->ReleaseUnit(self->head);
    // Leaves the system's list before the delete, so that loops over it, such as the one in
    // DSP::remove, do not meet a freed group.
    system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), self), system->groups.end());
    delete self;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    fmodkit::GroupImpl* self = KitGroup(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    // A negative volume becomes 0 and there is no upper limit: -0.5 is stored as 0, while 1.5
    // stays 1.5.
    self->volume = volume < 0.0f ? 0.0f : volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = KitGroup(this)->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    fmodkit::GroupImpl* self = KitGroup(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    fmodkit::GroupImpl* self = KitGroup(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    KitGroup(this)->audibility = factor;
    return FMOD_OK;
}

// The test is written as a negated >= because comparisons with NaN are false, so NaN fails it too.
// 0 and 0.5 are accepted; -1 and infinity leave the stored pitch unchanged.
FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    // A rate the mixer cannot step by (NaN, infinite, negative) is refused.
    if (!(pitch >= 0.0f) || std::isinf(pitch))
        return FMOD_ERR_INVALID_PARAM;
    fmodkit::GroupImpl* self = KitGroup(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    fmodkit::GroupImpl* self = KitGroup(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    *pitch = self->pitch;
    return FMOD_OK;
}

// Moves a group under this one. Its old parent loses it first, so a group has one parent at most,
// and adding it again to the same parent puts it at the end of the list.
FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    fmodkit::GroupImpl* self = KitGroup(this);
    fmodkit::GroupImpl* child = KitGroup(group);
    if (child == nullptr || child == self)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    // Walks from self up to the root. If Music holds Ambience, then Ambience->addGroup(Music)
    // visits Ambience, then Music, meets the child there and is refused before anything has
    // changed.
    for (fmodkit::GroupImpl* up = self; up != nullptr; up = up->parent)
        if (up == child)
            return FMOD_ERR_INVALID_PARAM; // would make a cycle
    KitDetachFromParent(child);
    child->parent = self;
    self->children.push_back(child);
    fmodkit::Connect(self->head, child->top);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numgroups = static_cast<int>(KitGroup(this)->children.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    fmodkit::GroupImpl* self = KitGroup(this);
    if (group == nullptr || index < 0 || index >= static_cast<int>(self->children.size()))
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = KitGroup(this)->parent;
    return FMOD_OK;
}

// Hands out top, the end of the chain that feeds the parent, and not the field called head; right
// after addDSP it is the unit just added.
FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = KitGroup(this)->top;
    return FMOD_OK;
}

// The unit goes on top of the group's chain: it takes over the chain's
// outputs and reads the previous top.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    fmodkit::GroupImpl* self = KitGroup(this);
    auto* unit = static_cast<fmodkit::DSPImpl*>(dsp);
    if (unit == nullptr || unit == self->top || unit->group != nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    fmodkit::DisconnectAll(unit, false, true);
    std::vector<fmodkit::DSPImpl*> receivers;
    // The receivers are noted before DisconnectAll removes the outputs that lead to them. Where a
    // parent's head read the old top, it afterwards reads the new unit, which reads the old top.
    for (fmodkit::ConnectionImpl* out : self->top->outputs)
        receivers.push_back(out->output);
    fmodkit::DisconnectAll(self->top, false, true);
    fmodkit::ConnectionImpl* made = fmodkit::Connect(unit, self->top);
    for (fmodkit::DSPImpl* receiver : receivers)
        fmodkit::Connect(receiver, unit);
    self->top = unit;
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // snprintf cuts a long name and still ends it with a zero byte: "Music" with a namelen of 4
    // gives "Mus", and the result is FMOD_OK.
    std::snprintf(name, static_cast<size_t>(namelen), "%s", KitGroup(this)->name.c_str());
    return FMOD_OK;
}

// Counts the voices placed directly in this group. Those in subgroups are left out, paused ones
// are included, and slots with generation 0 are passed over as in release.
FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    fmodkit::GroupImpl* self = KitGroup(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    int count = 0;
    for (const fmodkit::Voice& voice : self->system->voices)
        if (voice.generation != 0 && voice.group == self)
            ++count;
    *numchannels = count;
    return FMOD_OK;
}
} // namespace FMOD
