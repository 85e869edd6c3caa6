/*
 * Converts a pass between name texts and table indices, in both directions. BuildNameTable numbers
 * each distinct name and writes the numbers into the records, while ResolveNameTable inverts the
 * table and puts texts and keyword bits back. Both reach the parameter records through
 * SerializedPassVisitNames, so a record list added there is handled in both directions at once.
 */
#include "Runtime/shaders/SerializedPass.h"

#include <unordered_map>

namespace
{
// Visits every named record of a sub-program in name-table order: vectors,
// matrices, textures, UAVs, constant buffers, then each buffer's vectors and
// matrices, constant-buffer bindings and buffer parameters.
template <typename TVisit>
void SerializedPassVisitNames(SerializedSubProgram& program, TVisit&& visit)
{
    for (VectorParameter& parameter : program.m_VectorParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (MatrixParameter& parameter : program.m_MatrixParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (TextureParameter& parameter : program.m_TextureParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (UAVParameter& parameter : program.m_UAVParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
        visit(buffer.m_Name, buffer.m_NameIndex);
    // A second loop over the buffers, so that all buffer names are visited before any member.
    // Buffers A{x} and B{y} with otherwise unseen names are numbered A, B, x, y.
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        for (VectorParameter& parameter : buffer.m_VectorParams)
            visit(parameter.m_Name, parameter.m_NameIndex);
        for (MatrixParameter& parameter : buffer.m_MatrixParams)
            visit(parameter.m_Name, parameter.m_NameIndex);
    }
    for (BufferBinding& binding : program.m_ConstantBufferBindings)
        visit(binding.m_Name, binding.m_NameIndex);
    for (BufferBinding& binding : program.m_BufferParams)
        visit(binding.m_Name, binding.m_NameIndex);
}
} // namespace

void SerializedPass::BuildNameTable()
{
    m_NameIndices.clear();
    // Gives a name its existing index or the next free one, so indices are dense and follow first
    // appearance: names a, b, a give 0, 1, 0.
    auto indexOf = [this](const core::string& name)
    {
        auto found = m_NameIndices.find(name);
        if (found != m_NameIndices.end())
            return found->second;
        // The size must be read before the insertion, as it is the index of the new entry.
        const int32_t index = static_cast<int32_t>(m_NameIndices.size());
        m_NameIndices.emplace(name, index);
        return index;
    };
    for (int32_t slot = 0; slot < kSerializedProgramSlots; ++slot)
    {
        if (!HasProgram(slot))
            continue;
        for (SerializedSubProgram& program : m_Programs[slot].m_SubPrograms)
        {
            SerializedPassVisitNames(program,
                                     [&](const core::string& name, int32_t& nameIndex) { nameIndex = indexOf(name); });
            // Rebuilt from the keyword set in ascending bit order; without the clear, a second
            // build would append duplicates.
            program.m_KeywordIndices.Clear();
            for (int32_t keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
            {
                if (program.m_KeywordSet.Test(keyword))
                    program.m_KeywordIndices.PushBack(
                        static_cast<uint16_t>(indexOf(ShaderKeywordRegistry::GetName(keyword))));
            }
        }
    }
}

void SerializedPass::ResolveNameTable()
{
    // Holds pointers to the keys of m_NameIndices, which stay valid because that map is not
    // changed in this function.
    std::unordered_map<int32_t, const core::string*> names;
    names.reserve(m_NameIndices.size());
    for (const auto& entry : m_NameIndices)
        names.emplace(entry.second, &entry.first);
    for (int32_t slot = 0; slot < kSerializedProgramSlots; ++slot)
    {
        if (!HasProgram(slot))
            continue;
        for (SerializedSubProgram& program : m_Programs[slot].m_SubPrograms)
        {
            SerializedPassVisitNames(program,
                                     [&](core::string& name, int32_t& nameIndex)
                                     {
                                         // -1 marks a record that was never given an index; its
                                         // text is left as it is, as it is for an index the table
                                         // lacks.
                                         if (nameIndex == -1)
                                             return;
                                         auto found = names.find(nameIndex);
                                         if (found != names.end())
                                             name = *found->second;
                                     });
            // Bits from an earlier numbering must not survive, so the set is refilled purely from
            // the indices.
            program.m_KeywordSet.Clear();
            for (uint16_t keywordIndex : program.m_KeywordIndices)
            {
                auto found = names.find(keywordIndex);
                if (found == names.end())
                    continue;
                // A negative result means the keyword got no bit; it is left out of the set,
                // though its entry in m_KeywordIndices remains.
                const int32_t bit = ShaderKeywordRegistry::TryIntern(found->second->data(), found->second->size());
                if (bit >= 0)
                    program.m_KeywordSet.Set(bit);
            }
        }
    }
}
