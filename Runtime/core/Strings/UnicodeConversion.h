#pragma once
// UTF-8 to UTF-16 conversion for texts handed to the GUI, text and script
// layers. Touches only its arguments, so any thread may call it.
#include <cstdint>

// Converts byteCount bytes of UTF-8 into 16-bit units; output must have room
// for one unit per input byte. Code points above U+FFFF and encoded surrogates
// become U+FFFD, so the output never holds surrogate pairs. A sequence cut off
// by the end of the input ends the conversion successfully with the units
// written so far. An ill-formed sequence (overlong forms, bad continuation
// bytes, lead bytes above 0xF4) fails the whole conversion: outputCount is 0
// and the result false.
bool ConvertUTF8ToUTF16(const char* source, int32_t byteCount, uint16_t* output, int32_t& outputCount);
