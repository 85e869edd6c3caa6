#pragma once
// The set of errors met while shader data is turned into programs. An equal
// error is kept once.
#include <cstdint>
#include <set>
#include <tuple>

#include "Runtime/core/Containers/EngineString.h"

struct ShaderError
{
    core::string message;
    core::string messageDetails;
    core::string file;
    int32_t line = -1;
    int32_t code = 0;
    bool warning = false;
    bool runtime = false;

    bool operator<(const ShaderError& other) const
    {
        return std::tie(message, messageDetails, file, line, code, warning, runtime) <
               std::tie(other.message, other.messageDetails, other.file, other.line, other.code, other.warning,
                        other.runtime);
    }
};

struct ShaderErrors
{
    std::set<ShaderError> errors;
};

void AddShaderError(ShaderErrors& errors, const core::string& message, int32_t code, bool warning);
