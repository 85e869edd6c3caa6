#pragma once
// The kit's sound type for a file name or bare extension (case-insensitive):
// "ogg" 14, "mp3" 13, "wav" 20, tracker modules ("xm", "it", "mod", "s3m")
// their own types, anything else 0.
int SoundTypeFromName(const char* name);
