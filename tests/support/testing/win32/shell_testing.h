// What tests use in place of the desktop's document opener: a program of their own.
// Defined in platform/src, exported by libvtrplatform.
#pragma once

namespace win32::testing {

// The program that opens documents, in place of xdg-open (null puts xdg-open back).
void SetDocumentOpener(const char* program);

} // namespace win32::testing
