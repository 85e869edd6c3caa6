// DSP units, their connections and reverbs. Units made by type and reverbs
// keep their values only; units made from a description run its callbacks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/fmod/KitInternal.h"

namespace
{
fmodkit::DSPImpl* KitUnit(FMOD::DSP* dsp)
{
    return static_cast<fmodkit::DSPImpl*>(dsp);
}
} // namespace

namespace FMOD
{
// Refuses a unit that belongs to a group. Otherwise remove runs first, while the unit is still
// valid: it joins the neighbours and moves the top of a group off this unit. Only then does the
// unit go to ReleaseUnit. remove takes the same lock a second time, which the recursive mutex
// allows.
FMOD_RESULT DSP::release()
{
    fmodkit::DSPImpl* self = KitUnit(this);
    if (self->group != nullptr)
        return FMOD_ERR_INVALID_HANDLE; // a group's own head goes with the group
    fmodkit::SystemImpl* system = self->system;
    std::lock_guard<std::recursive_mutex> guard(system->lock);
    remove();
    system->ReleaseUnit(self);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = KitUnit(this)->system;
    return FMOD_OK;
}

// Makes this unit read from target, so sound runs from target to this unit. Connect takes the
// reader first and the source second, as it does in addDSP and remove.
FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    fmodkit::DSPImpl* input = KitUnit(target);
    if (input == nullptr || input == self)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    fmodkit::ConnectionImpl* made = fmodkit::Connect(self, input);
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

// Cuts the chosen sides without joining the neighbours, so a unit in the middle of a chain leaves
// a gap; remove is the call that closes it.
FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    fmodkit::DisconnectAll(self, inputs, outputs);
    return FMOD_OK;
}

// Takes the unit out of a chain: what it read is connected to what read it.
FMOD_RESULT DSP::remove()
{
    fmodkit::DSPImpl* self = KitUnit(this);
    fmodkit::SystemImpl* system = self->system;
    std::lock_guard<std::recursive_mutex> guard(system->lock);
    std::vector<fmodkit::DSPImpl*> readers;
    std::vector<fmodkit::DSPImpl*> sources;
    // Both sides are copied out first, because DisconnectAll takes away the links that name them.
    for (fmodkit::ConnectionImpl* out : self->outputs)
        readers.push_back(out->output);
    for (fmodkit::ConnectionImpl* in : self->inputs)
        sources.push_back(in->input);
    fmodkit::DisconnectAll(self, true, true);
    // A group whose chain ended in this unit needs a new end: the first source, or the group's own
    // head if the unit read nothing. Without this step top would still point at a unit that is no
    // longer linked.
    for (fmodkit::GroupImpl* group : system->groups)
        if (group->top == self)
            group->top = sources.empty() ? group->head : sources.front();
    // Each reader is joined to each source, so two readers and two sources make four connections,
    // and a unit in a plain chain makes one. If either side is empty, nothing is joined.
    for (fmodkit::DSPImpl* reader : readers)
        for (fmodkit::DSPImpl* source : sources)
            fmodkit::Connect(reader, source);
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numinputs = static_cast<int>(KitUnit(this)->inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numoutputs = static_cast<int>(KitUnit(this)->outputs.size());
    return FMOD_OK;
}

// Index 0 is the first entry in inputs. Either out pointer may be null when the caller wants just
// one of the two; a bad index leaves both untouched.
FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    if (index < 0 || index >= static_cast<int>(self->inputs.size()))
        return FMOD_ERR_INVALID_PARAM;
    fmodkit::ConnectionImpl* connection = self->inputs[static_cast<size_t>(index)];
    if (input != nullptr)
        *input = connection->input;
    if (inputconnection != nullptr)
        *inputconnection = connection;
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    if (index < 0 || index >= static_cast<int>(self->outputs.size()))
        return FMOD_ERR_INVALID_PARAM;
    fmodkit::ConnectionImpl* connection = self->outputs[static_cast<size_t>(index)];
    if (output != nullptr)
        *output = connection->output;
    if (outputconnection != nullptr)
        *outputconnection = connection;
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = KitUnit(this)->active;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = KitUnit(this)->bypass;
    return FMOD_OK;
}

// Accepts indexes 0 to 15, whatever numparameters in the description says. The value is stored
// first and stays stored even if the callback then reports an error, and that error is what the
// caller gets. The callback runs with the system lock held.
FMOD_RESULT DSP::setParameter(int index, float value)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    if (index < 0 || index >= 16)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->parameters[index] = value;
    if (self->description.setparameter != nullptr)
        return self->description.setparameter(&self->state, index, value);
    return FMOD_OK;
}

// Answers from the stored value and does not ask the description's getparameter. The text uses %g
// with its six significant digits: 0.5 gives "0.5" and 1234567 gives "1.23457e+06". Text that does
// not fit is cut.
FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    if (index < 0 || index >= 16)
        return FMOD_ERR_INVALID_PARAM;
    if (value != nullptr)
        *value = self->parameters[index];
    if (valuestr != nullptr && valuestrlen > 0)
        std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%g", self->parameters[index]);
    return FMOD_OK;
}

// Each out pointer may be null. The name is copied as a whole array of 32 bytes, so the caller's
// buffer needs at least that much room even for a short name. The config sizes are given as 0 and
// not taken from the description.
FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    fmodkit::DSPImpl* self = KitUnit(this);
    if (name != nullptr)
        std::memcpy(name, self->description.name, sizeof(self->description.name));
    if (version != nullptr)
        *version = self->description.version;
    if (channels != nullptr)
        *channels = self->description.channels;
    if (configwidth != nullptr)
        *configwidth = 0;
    if (configheight != nullptr)
        *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type)
{
    if (type == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *type = KitUnit(this)->type;
    return FMOD_OK;
}

// Kept in the unit's description, so it replaces a userdata value that came with the description.
FMOD_RESULT DSP::setUserData(void* userdata)
{
    KitUnit(this)->description.userdata = userdata;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = KitUnit(this)->description.userdata;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::setMix(float volume)
{
    auto* self = static_cast<fmodkit::ConnectionImpl*>(this);
    // A connection reaches the system lock through its output unit. The mix is then stored as
    // given, with no limits applied.
    std::lock_guard<std::recursive_mutex> guard(self->output->system->lock);
    self->mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = static_cast<fmodkit::ConnectionImpl*>(this)->mix;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *input = static_cast<fmodkit::ConnectionImpl*>(this)->input;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = static_cast<fmodkit::ConnectionImpl*>(this)->output;
    return FMOD_OK;
}

// Leaves the system's list before the delete, so the list holds no freed reverb. The guard refers
// to the mutex in the system, so it can still unlock after self is gone.
FMOD_RESULT Reverb::release()
{
    auto* self = static_cast<fmodkit::ReverbImpl*>(this);
    fmodkit::SystemImpl* system = self->system;
    std::lock_guard<std::recursive_mutex> guard(system->lock);
    system->reverbs.erase(std::remove(system->reverbs.begin(), system->reverbs.end(), self), system->reverbs.end());
    delete self;
    return FMOD_OK;
}

// A null position keeps the old one, while both distances are overwritten by every call. A caller
// that wants to move the reverb alone has to pass its present distances again.
FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    auto* self = static_cast<fmodkit::ReverbImpl*>(this);
    if (position != nullptr)
        self->position = *position;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    auto* self = static_cast<fmodkit::ReverbImpl*>(this);
    if (position != nullptr)
        *position = self->position;
    if (mindistance != nullptr)
        *mindistance = self->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = self->maxDistance;
    return FMOD_OK;
}

// Copies the whole struct, so the caller's own may go out of scope afterwards; null changes
// nothing.
FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    static_cast<fmodkit::ReverbImpl*>(this)->properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = static_cast<fmodkit::ReverbImpl*>(this)->properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setActive(bool active)
{
    static_cast<fmodkit::ReverbImpl*>(this)->active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = static_cast<fmodkit::ReverbImpl*>(this)->active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setUserData(void* userdata)
{
    static_cast<fmodkit::ReverbImpl*>(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = static_cast<fmodkit::ReverbImpl*>(this)->userData;
    return FMOD_OK;
}
} // namespace FMOD
