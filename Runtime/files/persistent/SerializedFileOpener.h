#pragma once
// The persistent manager's view of a real serialized file: opens the file with
// the serialized-file reader and answers the manager's questions from it. The
// manager uses this opener unless a test installs another.
#include "Runtime/files/persistent/SerializedFileReader.h"

int32_t OpenSerializedFileForManager(const SerializedFileOpenRequest& request, SerializedFileReader*& out);
