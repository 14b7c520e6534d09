// The translator's side of core/hosts.h: the language files of the modules the layers below it load.
#pragma once

#include "core/hosts.h"

namespace vtrrt {

// The one TranslatorHost, for the wiring to install.
TranslatorHost& ModuleTranslatorHost();

} // namespace vtrrt
