/*
 * Finds the program that starts an application bundle. bundle_executable() reads
 * Contents/Info.plist up to a size limit, and bundle_executable_name() parses it with
 * CoreFoundation on Apple platforms or libplist elsewhere, returning the CFBundleExecutable
 * string. A missing, oversized or unreadable list, or a name that is not a single plain component,
 * falls back to APP_NAME.
 */
#include "helpers/bundle_executable.h"

#include "core/shell/app_version.h"

#include <fstream>
#include <memory>

#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>
#else
#include <plist/plist.h>
#endif

namespace vantorelle::native {

namespace {

// One mebibyte; longer Info.plist contents are not parsed.
constexpr std::size_t MAX_INFO_PLIST = 1048576;

// Only a single path component passes, so the chosen name cannot point outside Contents/MacOS.
bool plain_file_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

#if defined(__APPLE__)

std::string bundle_executable_name(const std::string& info_plist_bytes)
{
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(info_plist_bytes.data()),
                                  static_cast<CFIndex>(info_plist_bytes.size()));
    if (data == nullptr)
        return {};
    // Parsing errors give a null root and an empty name.
    CFPropertyListRef root =
        CFPropertyListCreateWithData(kCFAllocatorDefault, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (root == nullptr)
        return {};
    std::string result;
    if (CFGetTypeID(root) == CFDictionaryGetTypeID()) {
        const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(root), CFSTR("CFBundleExecutable"));
        if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) {
            const CFStringRef text = static_cast<CFStringRef>(value);
            // Maximum UTF-8 size plus one for the terminator; c_str() keeps the text only up to
            // its first NUL.
            const CFIndex size =
                CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
            std::string buffer(static_cast<std::size_t>(size), '\0');
            if (CFStringGetCString(text, buffer.data(), size, kCFStringEncodingUTF8))
                result = buffer.c_str();
        }
    }
    CFRelease(root);
    return result;
}

#else

std::string bundle_executable_name(const std::string& info_plist_bytes)
{
    plist_t root = nullptr;
    if (info_plist_bytes.empty() || info_plist_bytes.size() > MAX_INFO_PLIST)
        return {};
    plist_from_memory(info_plist_bytes.data(), static_cast<uint32_t>(info_plist_bytes.size()), &root);
    if (root == nullptr)
        return {};
    // Frees the parsed tree on every return below.
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT)
        return {};
    plist_t node = plist_dict_get_item(root, "CFBundleExecutable");
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING)
        return {};
    // plist_get_string_val would abort on a string holding a NUL.
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (value == nullptr)
        return {};
    // Embedded NULs are kept, so plain_file_name() rejects such a name.
    return std::string(value, static_cast<std::size_t>(length));
}

#endif

std::string bundle_executable(const std::string& bundle)
{
    std::string name;
    std::ifstream file(bundle + "/Contents/Info.plist", std::ios::binary);
    if (file) {
        std::string bytes;
        bytes.reserve(4096);
        char buffer[4096];
        // Reading stops once more than MAX_INFO_PLIST bytes are collected, so an oversized file
        // costs at most one extra 4096-byte chunk and is rejected below; a file of exactly 1048576
        // bytes is still parsed.
        while (file && bytes.size() <= MAX_INFO_PLIST) {
            file.read(buffer, sizeof buffer);
            bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        }
        if (bytes.size() <= MAX_INFO_PLIST)
            name = bundle_executable_name(bytes);
    }
    // An empty name from a missing, oversized or unparsable list also falls back.
    if (!plain_file_name(name))
        name = APP_NAME;
    return bundle + "/Contents/MacOS/" + name;
}

} // namespace vantorelle::native
