/*
 * Supplies the one TranslatorHost, which hands each module's translation load and release to a
 * fresh ResourceTranslator and returns its result.
 */
#include "translator/translator_host.h"

#include "translator/resource_translator.h"

namespace vtrrt {

namespace {

class ResourceTranslatorHost final : public TranslatorHost {
public:
    int LoadModuleTranslation(win32::HMODULE module, const std::u16string& path) override {
        return ResourceTranslator().LoadModule(module, path, 0);
    }
    void ReleaseModuleTranslation(win32::HMODULE module) override {
        ResourceTranslator().ReleaseModule(module);
    }
};

} // namespace

TranslatorHost& ModuleTranslatorHost() {
    // A function-local static: built on the first call, then the same object each time.
    static ResourceTranslatorHost host;
    return host;
}

} // namespace vtrrt
