// Reads a .reg file as the registry does; a file that is read is formatted and read again, and the two
// texts must agree (the form read is the form written).

#include "registry/reg_text.h"
#include "written_text_reads_back.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vistra::win32::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RegFileForm form;
    std::shared_ptr<Key> root;
    try
    {
        root = parseRegFile(bytes, form);
    }
    catch (const RegFileError&)
    {
        return 0;
    }
    requireWrittenTextReadsBack(*root, form);
    return 0;
}
