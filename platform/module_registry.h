#pragma once
// Shared libraries that the program asks for by name, such as the common
// controls library whose version it probes. This desktop has no such
// libraries: the modules are built in, and tests can replace them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using HRESULT = std::int32_t;  // negative = failure
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// What a version query fills in. The caller sets cbSize to the record's size
// on the desktop it was made for (20).
struct DllVersionInfo {
    std::uint32_t cbSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformID = 0;
};

// The one kind of export the program calls: a version query.
using VersionExport = std::function<HRESULT(DllVersionInfo&)>;
// A module's exports by name.
using ModuleExports = std::map<std::string, VersionExport, std::less<>>;

class ModuleRegistry {
public:
    // Loads a module: its exports, or nothing when no module has that name.
    // The copy is the loaded module; it is released when it goes.
    static std::optional<ModuleExports> Load(std::string_view name);
    // An export of a loaded module, or nullptr when it has none of that name.
    static const VersionExport* FindExport(const ModuleExports& module, std::string_view name);

    // Puts a module in place under a name (nothing: no module of that name
    // from now on) and returns what was there before. For tests.
    static std::optional<ModuleExports> Replace(const std::string& name,
                                                std::optional<ModuleExports> module);

    // The built-in common controls library ("comctl32.dll"): its "DllGetVersion"
    // reports the UI toolkit's major and minor version.
    static ModuleExports CommonControls();
};

}  // namespace platform
