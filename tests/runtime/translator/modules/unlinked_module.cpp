// A module that does not need the layer's library at all: nothing of it is the translator's to patch.
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT int ModuleAnswer() {
    return 42;
}
