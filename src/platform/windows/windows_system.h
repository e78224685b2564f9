// The Windows API as the platform layer uses it, and the conversions at its
// edge: names between code page 437 and UTF-16, host paths between UTF-8
// (as the shared file types hold them) and UTF-16, and the descriptor
// numbers that the shared interfaces pass, which here are handle values.
// Used only inside src/platform/windows.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <string>
#include <string_view>

namespace tally::platform {

// A DOS name's bytes as the UTF-16 name Windows knows: code page 437
// characters become their Unicode letters; control bytes stay control
// characters, which no Windows name may hold, so such a name is refused.
// Empty when the system has no table for code page 437.
std::wstring WideFromCp437(std::string_view name);

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// Handle values fit in 32 bits on 64-bit Windows (the system keeps them so
// for 32-bit processes), so a descriptor number carries one; -1 is
// INVALID_HANDLE_VALUE on both sides. 0, 1 and 2 stand for the standard
// handles.
HANDLE HandleOf(int descriptor);
int DescriptorOf(HANDLE handle);

}  // namespace tally::platform
