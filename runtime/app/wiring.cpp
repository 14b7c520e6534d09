#include "app/wiring.h"

#include "app/application_loader.h"
#include "app/sub_applications.h"
#include "builtin/position_parameter.h"
#include "builtin/sub_application.h"
#include "builtin/system_objects.h"
#include "core/hosts.h"
#include "events/dispatch.h"
#include "events/event_preparation.h"
#include "events/extension_host.h"
#include "loop/application_host.h"
#include "loop/input_events.h"
#include "objects/backgrounds.h"
#include "objects/frame_run_state_setup.h"
#include "objects/movement_modules.h"
#include "objects/movements.h"
#include "objects/run_objects.h"
#include "richtext/rich_text_object.h"
#include "shell/shell_events.h"
#include "shell/window_host.h"
#include "translator/translator_host.h"

#include "vtrformat/codes.h"
#include "win32/resource.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

// The program's own table of strings and dialog templates (resources.cpp). Naming it here is also what
// links it into the program from the layer's archive.
extern "C" __attribute__((visibility("default"))) const win32::ModuleResources VtrModuleResources;

namespace vtrrt {

namespace {

// Only pointers, named in their order, so that a check reads every one of them; a member added without a
// name here fails to build.
template <typename Table, std::size_t N>
void CheckPointers(const Table& table, const std::array<std::string_view, N>& names, std::string_view what,
                   std::vector<std::string>& unset) {
    static_assert(sizeof(Table) == N * sizeof(void*), "every pointer of the table has its name");
    const auto slots = std::bit_cast<std::array<std::uintptr_t, N>>(table);
    for (std::size_t i = 0; i < N; ++i)
        if (!slots[i]) unset.push_back(std::string(what) + " " + std::string(names[i]));
}

constexpr std::array<std::string_view, 3> HostNames{"application", "windows", "translator"};
constexpr std::array<std::string_view, 8> RaiserNames{"keyDown",      "mouseClick",  "mouseWheel",
                                                      "menuCommand",  "quitRequest", "resetUserIdleTime",
                                                      "filesDropped", "resumed"};

// Whether any condition, action or expression of the type's own numbers (from `first`) has a routine.
bool HasRoutines(std::int32_t type, std::int32_t first) {
    for (std::int32_t n = first; n < first + OwnRoutineCapacity; ++n)
        if (RegisteredActionRoutine(type, n) || RegisteredConditionRoutine(type, -1 - n) ||
            RegisteredExpressionRoutine(type, n))
            return true;
    return false;
}

void CheckRoutineTables(std::vector<std::string>& unset) {
    for (std::int32_t type = vtrformat::FirstSystemType; type < 0; ++type)
        if (!HasRoutines(type, 0)) unset.push_back("routines of type " + std::to_string(type));
    if (!HasRoutines(vtrformat::FirstKindType, 0)) unset.push_back("routines common to types 2 and up");
    if (!HasRoutines(vtrformat::TypeActive, CommonNumbers)) unset.push_back("routines of type 2");
    // The kinds after the active object make their objects with routines of their own.
    for (std::int32_t type = vtrformat::TypeActive + 1; type <= vtrformat::LastKindType; ++type)
        if (!KindRoutines()[static_cast<std::size_t>(type)].create)
            unset.push_back("object routines of type " + std::to_string(type));
}

} // namespace

void WireRuntime() {
    // The hosts: the running application, its windows, the translator.
    installedHosts = {
        .application = &LoopApplicationHost(),
        .windows = &ShellWindowHost(),
        .translator = &ModuleTranslatorHost(),
    };

    // The single calls up, by the layer that answers them.
    up::PrepareExtensionDefinition = &PrepareExtensionDefinition;
    up::ReleaseExtensionDefinition = &ReleaseExtensionDefinition;
    up::EnumExtensionReferences = &EnumExtensionReferences;
    up::ReleaseFrameEventLists = &ReleaseFrameEventLists;
    up::CreateDefinitionMovements = &CreateDefinitionMovements;
    up::ReleaseMovementPlugins = &ReleaseMovementPlugins;
    up::FreeLayerBackdrops = &FreeLayerBackdrops;
    up::FreeBackdropGrid = &FreeBackdropGrid;
    up::FreeFrameRunState = &FreeFrameRunState;
    up::SetMovementWrapMask = &SetMovementWrapMask;
    up::RandomDirectionInMask = &RandomDirectionInMask;
    up::ResolvePositionParameter = &ResolvePositionParameter;
    up::DrawEmbeddedSubApps = &DrawEmbeddedSubApps;
    up::LoadSubApplication = &LoadSubApplication;
    up::CloseApplication = &CloseApplication;

    // The window procedures' input, raised into the events.
    InstallEventRaisers();

    // The conditions, actions and expressions of the system objects and built-in kinds, and the kinds' own
    // object routines.
    InstallSystemObjectRoutines();
    InstallRichTextRoutines();
}

std::vector<std::string> UnsetSlots() {
    std::vector<std::string> unset;
    CheckPointers(installedHosts, HostNames, "host", unset);
#define VTR_CHECK_UPWARD_CALL(name, result, parameters)                                                      \
    if (!up::name) unset.push_back("call up " #name);
    VTR_UPWARD_CALLS(VTR_CHECK_UPWARD_CALL)
#undef VTR_CHECK_UPWARD_CALL
    CheckPointers(EventRaisers(), RaiserNames, "event raiser", unset);
    CheckRoutineTables(unset);
    // Messages and dialogs are looked up in the program by the table's exported name.
    if (win32::FindModuleResources(nullptr) != &VtrModuleResources) unset.push_back("the program's resources");
    return unset;
}

} // namespace vtrrt
