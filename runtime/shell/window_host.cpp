/*
 * Implements the WindowHost interface for the shell by forwarding each virtual member to the free
 * function of the same name in vtrrt, with arguments and results passed straight through.
 * ShellHost keeps no state of its own; all the state lives behind the forwarded functions.
 * ShellWindowHost hands out the single instance, so the wiring and any later caller reach the same
 * object.
 */
#include "shell/window_host.h"

#include "shell/application_menu.h"
#include "shell/extension_services.h"
#include "shell/frame_surfaces.h"
#include "shell/full_screen.h"
#include "shell/mdi_client.h"
#include "shell/window_hooks.h"
#include "shell/window_placement.h"

namespace vtrrt {

namespace {

// The members share the names of the functions they reach, so every call names its namespace.
class ShellHost final : public WindowHost {
public:
    // The handle is read from the current menu record on every call, so it follows menu changes
    // without caching.
    win32::HMENU CurrentMenuHandle() override { return CurrentMenu().menu; }
    void SetMenuCommandEnabled(win32::UINT id, bool enabled) override {
        vtrrt::SetMenuCommandEnabled(id, enabled);
    }
    void ShowMenuBar() override { vtrrt::ShowMenuBar(); }
    void HideMenuBar() override { vtrrt::HideMenuBar(); }
    void SwitchToFullScreen(int setDisplayMode) override { vtrrt::SwitchToFullScreen(setDisplayMode); }
    void SwitchToWindow() override { vtrrt::SwitchToWindow(); }
    void LayoutDockedSubApps() override { vtrrt::LayoutDockedSubApps(); }

    void CaptureScreenBehindWindow() override { vtrrt::CaptureScreenBehindWindow(); }
    void ClearFrameSurfaces(int clear) override { vtrrt::ClearFrameSurfaces(clear); }
    void PresentFrameSurface() override { vtrrt::PresentFrameSurface(); }
    // The effect pointer comes back unchanged from GetFrameEffect, including a null one;
    // ReleaseFrameEffect is its pairing for the same frame.
    CEffectEx* GetFrameEffect(FrameRecord& frame) override { return vtrrt::GetFrameEffect(frame); }
    void ReleaseFrameEffect(FrameRecord& frame) override { vtrrt::ReleaseFrameEffect(frame); }

    void BuildWindowHookList(FrameRunState& state) override { vtrrt::BuildWindowHookList(state); }
    bool AppendWindowHook(FrameRunState& state, WindowHookRoutine routine, std::int32_t priority) override {
        return vtrrt::AppendWindowHook(state, routine, priority);
    }

    extension::RuntimeServices* ExtensionServices() override { return vtrrt::ExtensionServices(); }
    // The count and the buffer use are those of the free function; capacity is passed on as given
    // and not checked here.
    int GetEmbeddedFilePath(const win32::WCHAR* name, win32::WCHAR* out, std::size_t capacity) override {
        return vtrrt::GetEmbeddedFilePath(name, out, capacity);
    }
    void ReleaseEmbeddedFilePath(const win32::WCHAR* name) override { vtrrt::ReleaseEmbeddedFilePath(name); }
    win32::HANDLE OpenEmbeddedFile(const win32::WCHAR* name, std::uint32_t* size) override {
        return vtrrt::OpenEmbeddedFile(name, size);
    }
    void CloseEmbeddedFile(win32::HANDLE file) override { vtrrt::CloseEmbeddedFile(file); }
};

} // namespace

// The function-local static is built on the first call and lives until exit, so every caller gets
// the same host and no construction order between files matters.
WindowHost& ShellWindowHost() {
    static ShellHost host;
    return host;
}

} // namespace vtrrt
