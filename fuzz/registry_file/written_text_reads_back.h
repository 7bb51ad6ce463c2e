#pragma once
// The check both registry fuzz targets end with: a tree written in a form reads back to a tree that
// writes the same text (the form read is the form written).

#include "registry/reg_text.h"

#include <cstdlib>

namespace vistra::win32::registry
{

inline void requireWrittenTextReadsBack(const Key& root, const RegFileForm& form)
{
    const std::string written = formatRegFile(root, form);
    RegFileForm againForm;
    const auto again = parseRegFile(written, againForm); // must not throw
    if (formatRegFile(*again, againForm) != written)
        std::abort();
}

} // namespace vistra::win32::registry
