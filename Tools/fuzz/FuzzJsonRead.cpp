// The JSON reader: the input is one selector byte and a text. Bit 0 of the
// selector parses in place, bit 1 sets the option that skips marked fields.
// The text is read into a record (as a named field and, again, from the
// root), then the record is written back and printed both ways, so that
// whatever values a text can put into fields also pass through the writer.
#include <cstdint>
#include <string>

#include "Tools/fuzz/FuzzJsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    // A writable, NUL-terminated copy: the in-place parse writes into it.
    std::string text(reinterpret_cast<const char*>(input.Data()), input.Size());
    const TransferOptions options = (selector & 2) != 0 ? kTransferSkipMarkedFields : kTransferNoOptions;

    FuzzJsonRecord value;
    {
        JsonReadTransfer reader(text.data(), options, kMemDefault, (selector & 1) != 0);
        reader.Transfer(value, "record");
        TransferValue(reader, value);
        reader.GetDataVersion();
    }

    JsonWriteTransfer writer(options);
    writer.Transfer(value, "record");
    core::string output;
    writer.OutputToString(output, 0);
    writer.OutputToString(output, 1);
    return 0;
}
