// What makes the translated module an object extension the host loads: it reads one of its own strings as
// it is initialised, when its translation is in place already, and runs no objects.
#include "plugin/extension.h"
#include "win32/resource.h"

namespace {
win32::WCHAR initialText[64] = {};
}

VTR_EXTENSION_EXPORT std::int32_t Initialize(extension::RuntimeServices*, win32::HMODULE self) {
    win32::LoadStringW(self, 12, initialText, 64);
    return 0;
}

VTR_EXTENSION_EXPORT std::int32_t GetRunObjectInfos(extension::RuntimeServices*, extension::RunInfo*) {
    return 1;
}

VTR_EXTENSION_EXPORT const win32::WCHAR* ExtensionInitialText() {
    return initialText;
}
