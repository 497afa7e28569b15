#pragma once

// The program inside an application bundle that starts it.

#include <string>

namespace vantorelle::native {

// "{bundle}/Contents/MacOS/{CFBundleExecutable}" from the bundle's
// Info.plist (XML or binary). The application name stands in when the key is
// missing, empty or not a plain file name, or the property list cannot be read.
std::string bundle_executable(const std::string& bundle);

// The CFBundleExecutable value of a property list, or an empty text.
std::string bundle_executable_name(const std::string& info_plist_bytes);

} // namespace vantorelle::native
