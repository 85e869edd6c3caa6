#pragma once
// Conversions between UTF-8 and 16-bit text for the GUI, text and script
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

// Converts unitCount 16-bit units into UTF-8; output must have room for four
// bytes per input unit. A high surrogate followed by a low one becomes one
// code point; any other unit, a lone surrogate included, is encoded as it is,
// so every input converts. outputCount is the number of bytes written.
bool ConvertUTF16ToUTF8(const uint16_t* source, int32_t unitCount, char* output, int32_t& outputCount);
