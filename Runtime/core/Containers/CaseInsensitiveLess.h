#pragma once
// Key order of string dictionaries whose keys ignore ASCII letter case (the
// header dictionaries of web requests and downloads): bytes compare as unsigned
// values after A-Z are lowered; no other byte is folded, so texts that differ
// only in the case of ASCII letters are the same key.
#include <map>
#include <utility>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/StlAllocator.h"

struct CaseInsensitiveLess
{
    static unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

    // True when a orders before b: at the first differing folded byte the
    // smaller one; a proper prefix orders before the longer text.
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < common; ++i)
        {
            const unsigned char ca = Fold(static_cast<unsigned char>(a.data()[i]));
            const unsigned char cb = Fold(static_cast<unsigned char>(b.data()[i]));
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    }
};

// Unique keys; nodes and both strings of each under their own labels (the nodes
// under STL).
using CaseInsensitiveStringMap = std::map<core::string, core::string, CaseInsensitiveLess,
                                          StlAllocator<std::pair<const core::string, core::string>, kMemSTL>>;
