// The sub-application object's own conditions, actions and expressions, called with decoded parameters as
// an extension's are: the object, then up to two parameters.
#include "builtin/sub_application.h"
#include "core/hosts.h"

#include "core/frame_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "startup/object_infos.h"
#include "startup/player_globals.h"

#include "win32/user.h"

#include <array>
#include <bit>
#include <cstring>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Or'ed into the frame number that JumpToFrame requests, so the number travels with this bit set.
constexpr std::int32_t JumpByIndex = 0x8000;

ApplicationRecord* Child(RunObject* o) {
    return SubApplicationChild(o);
}

// The run state of the frame the child runs, or null.
FrameRunState* ChildRun(RunObject* o) {
    // Null both with no child and with a child that runs no frame.
    const ApplicationRecord* child = Child(o);
    return child && child->run.frame ? child->run.frame->runState : nullptr;
}

// A frame change goes to a child that runs a frame and has none pending.
bool RequestExit(RunObject* o, std::int16_t code, std::int32_t parameter = 0) {
    FrameRunState* s = ChildRun(o);
    // Refused while another change is pending, so the first request in a pass wins; the result
    // says whether this one was set.
    if (!s || s->exitCode != ExitNone) return false;
    s->exitCode = code;
    s->exitParameter = parameter;
    return true;
}

// The child whose globals the parent may reach, and the 0-based index of global N when N names one it has.
ApplicationRecord* GlobalsChild(RunObject* o) {
    ApplicationRecord* child = Child(o);
    // A child whose second flag word has SubAppGlobalsClosed keeps its globals from the parent.
    return child && !(child->subAppFlags[1] & SubAppGlobalsClosed) ? child : nullptr;
}
// N counts from 1 against the count of the owner GetGlobalValuesOwner gives. Example: with 5
// values, N 1 gives index 0 and N 5 gives 4, while 0 or 6 fail.
bool ValueIndex(ApplicationRecord* child, std::intptr_t n, std::int32_t& index) {
    const ApplicationRecord* owner = child ? GetGlobalValuesOwner(child) : nullptr;
    if (!owner || n <= 0 || n > owner->globals.valueCount) return false;
    index = static_cast<std::int32_t>(n - 1);
    return true;
}
// The same 1-based check against the owner of the global strings.
bool StringIndex(ApplicationRecord* child, std::intptr_t n, std::int32_t& index) {
    const ApplicationRecord* owner = child ? GetGlobalStringsOwner(child) : nullptr;
    if (!owner || n <= 0 || n > owner->globals.stringCount) return false;
    index = static_cast<std::int32_t>(n - 1);
    return true;
}

void ShowChildWindow(RunObject* o, bool show) {
    ApplicationRecord* child = Child(o);
    if (!child) return;
    // The wanted visibility is recorded even when the window stays hidden.
    child->subAppVisible = show ? 1 : 0;
    const HWND window = child->frameWindow;
    const HWND parentWindow = child->parent ? child->parent->frameWindow : nullptr;
    // An embedded child has its picture drawn instead of showing its window, and in full screen a
    // hidden parent window keeps the child's window hidden.
    const bool shown = show && !(child->subAppOptions & SubAppInParentSurface) &&
                       !(Services().fullScreen && parentWindow && !IsWindowVisible(parentWindow));
    if (window) ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
    // Showing or hiding a docked window changes the room the others get, so the docked layout is
    // redone.
    if (child->subAppOptions & SubAppDocked) ApplicationWindows().LayoutDockedSubApps();
}

// --- conditions ---

std::int32_t FrameChanged(RunObject* o, std::intptr_t, std::intptr_t) {
    const SubAppPart* p = SubAppOf(o);
    // True for the one pass after the child changes frame, as HandleSubApplication keeps the two
    // numbers.
    return p && p->child && p->currentFrame != p->previousFrame;
}
std::int32_t Finished(RunObject* o, std::intptr_t, std::intptr_t) {
    // Also true for an object whose child never started.
    return Child(o) == nullptr;
}
std::int32_t Visible(RunObject* o, std::intptr_t, std::intptr_t) {
    const ApplicationRecord* child = Child(o);
    return child && child->subAppVisible;
}
std::int32_t Paused(RunObject* o, std::intptr_t, std::intptr_t) {
    const FrameRunState* s = ChildRun(o);
    // Paused while the frame's pause count is nonzero; false with no child or no frame.
    return s && s->pauseCount != 0;
}

// --- actions ---

// The text a string parameter was decoded to; null when the record holds no string there (a damaged program
// may hand a number where a file name or a string belongs).
const WCHAR* TextParameter(std::intptr_t decoded, int n) {
    // The parameter's code comes from the call record being decoded; only file and string codes
    // carry a text pointer in decoded.
    const std::uint8_t* record = DecodedCallRecord();
    const std::uint8_t* p = record ? ParameterAt(record, n) : nullptr;
    switch (p ? ParameterCode(p) : 0) {
    case ParamFile:
    case ParamFile2:
    case ParamString:
    case ParamStringExpression:
    case ParamStringComparison:
        return reinterpret_cast<const WCHAR*>(decoded);
    default:
        return nullptr;
    }
}

std::int32_t RestartApplication(RunObject* o, std::intptr_t, std::intptr_t) {
    // Acts only on a child that runs a frame with no change pending; the child is then freed and
    // started again at its default frame, keeping the object's current size.
    if (!RequestExit(o, ExitRestartApplication)) return 0;
    EndSubApplication(o);
    StartSubApplication(o, false, -1);
    return 0;
}
// 81 to 84: the child's frame restarted, the next or previous frame, or the child's end.
template <std::int16_t Code> std::int32_t RequestFrame(RunObject* o, std::intptr_t, std::intptr_t) {
    RequestExit(o, Code);
    return 0;
}

// Swaps the child for another file, keeping the visibility and outer window size of the child it
// replaces.
std::int32_t StartOtherFile(RunObject* o, std::intptr_t name, std::intptr_t) {
    SubAppPart* p = SubAppOf(o);
    const WCHAR* text = TextParameter(name, 0);
    if (!p || !text || !text[0]) return 0;
    // The name may be the child's own string, about to go: copied first.
    const std::u16string file(text, std::min(std::char_traits<char16_t>::length(text), PathUnits - 1));
    std::int32_t width = 0, height = 0;
    // With no child running, the object's visible-at-start option decides.
    bool visible = o->definition && (o->definition[DefOptions] & OptionVisibleAtStart);
    if (ApplicationRecord* child = p->child) {
        visible = child->subAppVisible != 0;
        // The window's whole size, which the new child takes as it stands (SubAppKeepsGivenSize).
        if (child->frameWindow) {
            RECT r{};
            GetWindowRect(child->frameWindow, &r);
            width = r.right - r.left;
            height = r.bottom - r.top;
        }
        EndSubApplication(o);
    }
    // The whole name array is cleared first, so no units of a longer earlier name remain after the
    // new one.
    std::fill(std::begin(p->fileName), std::end(p->fileName), 0);
    std::copy(file.begin(), file.end(), p->fileName);
    // Dropping SubAppOwnData makes StartSubApplication load the named file instead of the parent's
    // data.
    p->options &= ~SubAppOwnData;
    StartSubApplication(o, false, 0, width, height);
    // Overrides the visibility that the start took from the definition.
    if (p->child) p->child->subAppVisible = visible ? 1 : 0;
    return 0;
}

std::int32_t JumpToFrame(RunObject* o, std::intptr_t n, std::intptr_t) {
    // Numbers outside 0 to MaxSubApplicationFrame are ignored, and a pending change makes the
    // request a no-op.
    if (n < 0 || n > MaxSubApplicationFrame) return 0;
    RequestExit(o, ExitJumpToFrame, static_cast<std::int32_t>(n) | JumpByIndex);
    return 0;
}

// The value of the action's second parameter: a double stays one.
TypedValue SecondValue(std::intptr_t decoded) {
    // When the second parameter is an expression, its comparison slot is read so a double stays
    // one; otherwise the decoded value is taken as a 32-bit int.
    const std::uint8_t* record = DecodedCallRecord();
    const std::uint8_t* p = record ? ParameterAt(record, 1) : nullptr;
    if (p && IsExpressionParameterCode(ParameterCode(p))) return SlotComparisonValue(1);
    return TypedValue::Int(static_cast<std::int32_t>(decoded));
}

std::int32_t SetGlobalValueAction(RunObject* o, std::intptr_t n, std::intptr_t value) {
    ApplicationRecord* child = GlobalsChild(o);
    std::int32_t index = 0;
    if (!ValueIndex(child, n, index)) return 0;
    const TypedValue v = SecondValue(value);
    SetGlobalValue(child, index, &v);
    return 0;
}
std::int32_t Show(RunObject* o, std::intptr_t, std::intptr_t) {
    ShowChildWindow(o, true);
    return 0;
}
std::int32_t Hide(RunObject* o, std::intptr_t, std::intptr_t) {
    ShowChildWindow(o, false);
    return 0;
}
std::int32_t SetGlobalStringAction(RunObject* o, std::intptr_t n, std::intptr_t text) {
    ApplicationRecord* child = GlobalsChild(o);
    std::int32_t index = 0;
    const WCHAR* value = TextParameter(text, 1);
    // Both a string parameter and a valid string index are needed.
    if (!value || !StringIndex(child, n, index)) return 0;
    SetGlobalString(child, index, value);
    return 0;
}
template <bool Pause> std::int32_t PauseOrResume(RunObject* o, std::intptr_t, std::intptr_t) {
    ApplicationRecord* child = Child(o);
    if (!child) return 0;
    // Pause and Resume act on the running application, so the child is made current for the call
    // through the scope object.
    const CurrentApplicationScope scope(child);
    if (Pause)
        RunningApplication().Pause();
    else
        RunningApplication().Resume();
    return 0;
}
template <bool Width> std::int32_t SetSize(RunObject* o, std::intptr_t value, std::intptr_t) {
    // The object takes the new size whether or not a child runs.
    const auto v = static_cast<std::int32_t>(value);
    (Width ? o->width : o->height) = v;
    ApplicationRecord* child = Child(o);
    // Only a window sized by the object follows, and the other side keeps its client size.
    // Example: a width of 500 on a 320 by 240 client sets 500 by 240.
    if (!child || !child->frameWindow || !(child->subAppOptions & SubAppSizedByObject)) return 0;
    (Width ? child->subAppWidth : child->subAppHeight) = v;
    RECT r{};
    GetClientRect(child->frameWindow, &r);
    SetWindowPos(child->frameWindow, nullptr, 0, 0, Width ? v : r.right - r.left,
                 Width ? r.bottom - r.top : v, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// --- expressions ---

std::int32_t ArgumentInt() {
    // Steps past the current token, then evaluates the argument expression and converts it to an
    // int.
    StepToken();
    return EvaluateExpression()->ToInt();
}

std::intptr_t CurrentFrameNumber(RunObject* o, const std::uint8_t*) {
    const ApplicationRecord* child = Child(o);
    // The 1-based frame number: index 2 gives 3, and no child gives 0.
    return child ? child->currentFrameIndex + 1 : 0;
}

std::intptr_t GlobalValueExpression(RunObject* o, const std::uint8_t*) {
    const std::int32_t n = ArgumentInt();
    ApplicationRecord* child = GlobalsChild(o);
    std::int32_t index = 0;
    if (!ValueIndex(child, n, index)) return 0;
    const TypedValue* v = GetGlobalValueSlot(child, index);
    // A value that is not a double comes back as an int.
    if (!v->IsDouble()) return v->ToInt();
    // A double comes back as its float rounding.
    o->resultFlags |= ExpressionResultFloat;
    // The double is narrowed to float and its bits are returned, with the float flag telling the
    // caller how to read them.
    return static_cast<std::intptr_t>(std::bit_cast<std::uint32_t>(static_cast<float>(v->real)));
}

std::intptr_t GlobalStringExpression(RunObject* o, const std::uint8_t*) {
    const std::int32_t n = ArgumentInt();
    ApplicationRecord* child = GlobalsChild(o);
    std::int32_t index = 0;
    // Flagged as a string before the lookup, so even a bad index returns a temporary empty string.
    o->resultFlags |= ExpressionResultString;
    const WCHAR* text = StringIndex(child, n, index) ? GetGlobalString(child, index) : u"";
    return reinterpret_cast<std::intptr_t>(MakeTemporaryString(text ? text : u""));
}

// Routines are registered by position in these arrays, so reordering changes which routine each
// event reaches.
constexpr std::array<DecodedConditionRoutine, 4> Conditions{FrameChanged, Finished, Visible, Paused};
constexpr std::array<DecodedActionRoutine, 15> Actions{RestartApplication,
                                                       RequestFrame<ExitRestartFrame>,
                                                       RequestFrame<ExitNextFrame>,
                                                       RequestFrame<ExitPreviousFrame>,
                                                       RequestFrame<ExitError>,
                                                       StartOtherFile,
                                                       JumpToFrame,
                                                       SetGlobalValueAction,
                                                       Show,
                                                       Hide,
                                                       SetGlobalStringAction,
                                                       PauseOrResume<true>,
                                                       PauseOrResume<false>,
                                                       SetSize<true>,
                                                       SetSize<false>};
constexpr std::array<DecodedExpressionRoutine, 3> Expressions{CurrentFrameNumber, GlobalValueExpression,
                                                              GlobalStringExpression};

} // namespace

// Hands the three tables and their counts to the dispatcher for the sub-application kind.
void InstallSubApplicationEvents() {
    DecodedRoutines routines;
    routines.conditions = Conditions.data();
    routines.conditionCount = static_cast<std::int32_t>(Conditions.size());
    routines.actions = Actions.data();
    routines.actionCount = static_cast<std::int32_t>(Actions.size());
    routines.expressions = Expressions.data();
    routines.expressionCount = static_cast<std::int32_t>(Expressions.size());
    SetDecodedRoutines(TypeSubApplication, routines);
}

} // namespace vtrrt
