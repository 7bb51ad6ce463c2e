#pragma once
// The bench file: a JSON description of the simulated machine (the Windows it pretends to be and the
// instruments attached to it), named by the environment variable VISTRA_BENCH.

#include <stdexcept>
#include <string>
#include <vector>

namespace vistra::bench
{

// What the Windows stand-in reports about the machine.
struct WindowsSettings
{
    std::string version = "5.1";             // major.minor
    unsigned build = 2600;
    std::string servicePack = "Service Pack 2";
    unsigned platformId = 2;                 // VER_PLATFORM_WIN32_NT
    bool wow64 = true;                       // a 32-bit program on 64-bit Windows
    double timeScale = 1.0;                  // every sleep and time-out is multiplied by this
    std::string root;                        // folder standing for drive C:; empty: a private folder
    std::string registry;                    // .reg file holding HKEY_LOCAL_MACHINE; empty: a private file

    unsigned majorVersion() const;
    unsigned minorVersion() const;
};

// The kinds of instrument the bench can attach.
enum class InstrumentKind
{
    Pro,     // spectrophotometer with reflectance and emission modes ("pro")
    Monitor, // its monitor variant, without reflectance mode ("monitor")
    Display, // colorimeter ("display")
    Trax     // scanning table carrying a spectrophotometer ("trax")
};

struct InstrumentConfig
{
    InstrumentKind kind = InstrumentKind::Pro;
};

struct BenchConfig
{
    WindowsSettings windows;
    // What is attached, in order. Without an "instruments" key: one healthy Pro.
    std::vector<InstrumentConfig> instruments{InstrumentConfig{}};
};

// A bench file that cannot be read or holds a wrong key or value; what() names the file and the problem.
class BenchFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses bench JSON text; sourceName names it in error messages.
BenchConfig parseBenchText(const std::string& text, const std::string& sourceName);
BenchConfig loadBenchFile(const std::string& path);

} // namespace vistra::bench
