// The input of the object-read targets: one option byte, then (for the
// tolerant reader) a stored type tree in the flat form with its length in four
// bytes, then the object's data. Bit 0 of the option byte picks the other byte
// order, bit 1 the tolerant reader; the higher bits are the target's own.
#pragma once

#include <cstdint>

#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

class FuzzStoredObject
{
public:
    // False when the tolerant reader is asked for and no type tree reads:
    // such an input cannot reach the object.
    bool Parse(FuzzInput& input)
    {
        m_Options = input.Byte();
        if ((m_Options & 2) != 0)
        {
            const uint32_t treeLength = input.U32();
            if (treeLength > input.Size())
                return false;
            const uint8_t* cursor = input.Data();
            if (!m_Stored.Read(cursor, input.Data() + treeLength, 17, false) || m_Stored.Root().IsNull())
                return false;
            for (uint32_t i = 0; i < treeLength; ++i)
                input.Byte();
        }
        m_Bytes.AssignExternal(const_cast<uint8_t*>(input.Data()), input.Size());
        return true;
    }

    uint8_t Options() const { return m_Options; }

    // Reads the object with the reader the options pick, to the end of the data.
    template <typename TObject>
    void ReadInto(TObject& object) const
    {
        MemoryCacheReader reader(m_Bytes, kFuzzReadBlockSize);
        const TransferOptions transferOptions = (m_Options & 1) != 0 ? kTransferSwapEndianess : kTransferNoOptions;
        if ((m_Options & 2) != 0)
        {
            TolerantBinaryRead transfer;
            transfer.Init(m_Stored.Root(), 0, static_cast<int64_t>(m_Bytes.size()), transferOptions, kMemDefault)
                .Init(reader, 0, m_Bytes.size());
            object.Transfer(transfer);
            transfer.GetCursor().Finish();
        }
        else if ((m_Options & 1) != 0)
        {
            SwappedBinaryRead transfer(transferOptions, kMemDefault);
            transfer.GetCursor().Init(reader, 0, m_Bytes.size());
            object.Transfer(transfer);
            transfer.GetCursor().Finish();
        }
        else
        {
            DirectBinaryRead transfer(transferOptions, kMemDefault);
            transfer.GetCursor().Init(reader, 0, m_Bytes.size());
            object.Transfer(transfer);
            transfer.GetCursor().Finish();
        }
    }

private:
    uint8_t m_Options = 0;
    TypeTree m_Stored;
    dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
};
