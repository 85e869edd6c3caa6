/*
 * Looks up the kit's sound type by the lower-cased text after a name's last dot, or by the whole
 * name when it has none.
 */
#include "Runtime/Audio/AudioClipType.h"

#include <cctype>
#include <cstring>
#include <string>

int SoundTypeFromName(const char* name)
{
    if (name == nullptr)
        return 0;
    const char* dot = std::strrchr(name, '.');
    // "Theme.OGG" gives "ogg" and so 14; "clip." gives an empty extension, which matches no entry.
    std::string extension = dot != nullptr ? dot + 1 : name;
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry
    {
        const char* extension;
        int type;
    };
    static const Entry kAudioSoundTypes[] = {
        {"ogg", 14}, {"mp3", 13}, {"wav", 20}, {"xm", 21}, {"it", 10}, {"mod", 12}, {"s3m", 17},
    };
    for (const Entry& entry : kAudioSoundTypes)
        if (extension == entry.extension)
            return entry.type;
    return 0;
}
