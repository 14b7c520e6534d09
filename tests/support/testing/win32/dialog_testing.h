// What tests use to drive the layer's dialogs: a call as each one is shown.
// Defined in platform/src, exported by libvtrplatform.
#pragma once

#include "win32/types.h"

namespace win32::testing {

// Called with every dialog the layer has just shown (after WM_INITDIALOG), so that tests can post the
// input a user would give it; null stops it.
void SetDialogShownHook(void (*hook)(HWND dialog));

// Called with every message box asked for, before it shows (without a display none does): its text, the
// title it shows under (the layer's own for none) and its type; null stops it.
void SetMessageBoxHook(void (*hook)(const char16_t* text, const char16_t* caption, UINT type));

} // namespace win32::testing
