#pragma once

#include <string>

namespace vistra::bench
{

// The private per-user folder for lock files and other runtime files: $XDG_RUNTIME_DIR/vistra, or
// /tmp/vistra-<uid>; created with mode 0700, and refused (std::runtime_error) when it is a link, is
// not a folder, belongs to another user or is open to others.
std::string runtimeDirectory();

} // namespace vistra::bench
