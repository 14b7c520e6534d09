// The active object's own actions (numbers 80 to 89): pasting itself into the background or adding itself as
// a backdrop, its place among the sprites, a colour replaced in its images, its scales and angle, and one of
// its frames loaded from a file; and its own expressions (80 to 83): a pixel of its image, its scales and
// its angle.
#include "builtin/common_objects.h"
#include "builtin/object_state.h"
#include "builtin/position_parameter.h"
#include "events/dispatch.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "events/selection.h"
#include "objects/backdrop_layers.h"
#include "objects/backgrounds.h"
#include "objects/image_actions.h"
#include "objects/object_sprites.h"
#include "objects/physics_movement.h"
#include "objects/run_objects.h"
#include "startup/event_program.h"

#include "vtrs2/banks.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"

#include <cmath>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// LoadFrameFromFile reads this many parameters: a string first, then an integer, a direction, five
// more integers and a colour last.
constexpr int FrameFileParameters = 9;

// Gives the extended run object of the action's current object; every caller checks the result for
// null before using it.
RunObjectExtended* ActiveOf(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    return ExtendedOf(o);
}

std::int32_t IntAt(std::uint8_t* r, int n) {
    return GetIntParameter(ParameterAt(r, n));
}

// Action 80 passes Keep as false and action 83 as true; parameter 0, cut to 16 bits, goes to
// AddLayerBackdrop along with it.
template <bool Keep> void AddAsBackdrop(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r)) AddLayerBackdrop(o, static_cast<std::uint16_t>(IntAt(r, 0)), Keep);
}

// Move works on the frame's sprite window; an object without an extended block or without a sprite
// is left alone.
template <void (*Move)(SpriteWindow*, Sprite*)> void Order(std::uint8_t* r) {
    RunObjectExtended* x = ActiveOf(r);
    if (x && x->sprite) Move(SpritesOfFrame(), static_cast<Sprite*>(x->sprite));
}

// The first and second integer parameters are passed on as the two colours, in that order.
void ReplaceColour(std::uint8_t* r) {
    if (RunObject* o = ActionObjectOf(r))
        ReplaceObjectColor(o, static_cast<COLORREF>(IntAt(r, 0)), static_cast<COLORREF>(IntAt(r, 1)));
}

// The object's size and hot spot follow its image turned and scaled.
void TakeTransformedSize(RunObjectExtended* x) {
    // When the object has no image, or the transformed image info cannot be read, the old size and
    // hot spot stay as they are.
    ImageInfo info{};
    if (!x->image || !GetTransformedImageInfo(BanksOfApplication(), static_cast<DWORD>(x->image), x->angle,
                                              x->scaleX, x->scaleY, &info))
        return;
    x->width = info.width;
    x->height = info.height;
    x->hotSpotX = info.hotX;
    x->hotSpotY = info.hotY;
}

// Objects without a sprite block are left unchanged; otherwise only the given bit of displayFlags
// is set or cleared.
void SetDisplayFlag(RunObject* o, std::uint16_t flag, bool on) {
    if (ObjectSpriteBlock* b = SpriteBlockOf(o))
        b->displayFlags = on ? static_cast<std::uint16_t>(b->displayFlags | flag)
                             : static_cast<std::uint16_t>(b->displayFlags & ~flag);
}

enum class Axes { Both, X, Y };
// Which picks the axes that take the new scale, and the other axis keeps its value. For example,
// SetScale<Axes::X> with 2.0 on an object at 1.0 x 1.0 gives 2.0 x 1.0.
template <Axes Which> void SetScale(std::uint8_t* r) {
    RunObjectExtended* x = ActiveOf(r);
    if (!x) return;
    const auto scale = static_cast<float>(GetValueParameter(ParameterAt(r, 0)).ToDouble());
    // The resample flag follows parameter 1 even when the scale itself does not change.
    SetDisplayFlag(x, DisplayResample, IntAt(r, 1) != 0);
    const float sx = Which == Axes::Y ? x->scaleX : scale;
    const float sy = Which == Axes::X ? x->scaleY : scale;
    // An unchanged scale skips the resize and the change mark, so repeating the action each loop
    // costs nothing.
    if (sx == x->scaleX && sy == x->scaleY) return;
    x->scaleX = sx;
    x->scaleY = sy;
    TakeTransformedSize(x);
    MarkObjectChanged(x);
}

void SetAngle(std::uint8_t* r) {
    RunObjectExtended* x = ActiveOf(r);
    if (!x) return;
    // fmod keeps the sign of its input, so negative angles are shifted up. For example, -30 gives
    // -30 and then 330, and 725 gives 5.
    double degrees = std::fmod(GetValueParameter(ParameterAt(r, 0)).ToDouble(), 360.0);
    if (degrees < 0) degrees += 360.0;
    SetDisplayFlag(x, DisplayAntialias, IntAt(r, 1) != 0);
    const auto angle = static_cast<float>(degrees);
    // A physics body turns instead, and the object with it.
    if (TurnPhysicsBody(x, angle)) return;
    // If the angle is the same, the size is not recomputed and the object is not marked changed.
    if (angle == x->angle) return;
    x->angle = angle;
    TakeTransformedSize(x);
    MarkObjectChanged(x);
}

void LoadFrameFromFile(std::uint8_t* r) {
    RunObject* o = ActionObjectOf(r);
    if (!o) return;
    const std::uint8_t* p[FrameFileParameters] = {};
    for (int i = 0; i < FrameFileParameters; ++i)
        p[i] = ParameterAt(r, i);
    // Parameter 2 is decoded as a direction, not as a plain integer.
    const std::int32_t direction = DirectionParameter(p[2]);
    LoadObjectFrameFromFile(o, GetStringParameter(p[0]), GetIntParameter(p[1]), direction,
                            GetIntParameter(p[3]), GetIntParameter(p[4]), GetIntParameter(p[5]),
                            GetIntParameter(p[6]), GetIntParameter(p[7]),
                            static_cast<COLORREF>(GetIntParameter(p[8])));
}

// --- expressions ---

// Reads the function's arguments after its own token, then answers for its object.
struct ActiveCall {
    // The function's own token is read before stepping, because it names the object. Each argument
    // then steps to the next token and is evaluated as an integer. At most two arguments fit in
    // values.
    explicit ActiveCall(int arguments) {
        const std::uint8_t* token = CurrentToken();
        for (int i = 0; i < arguments; ++i) {
            StepToken();
            values[i] = EvaluateExpression()->ToInt();
        }
        // The object is found only after all arguments have been evaluated; when there is no token
        // it stays null.
        object = token ? ExtendedOf(GetExpressionObject(token)) : nullptr;
    }
    RunObjectExtended* object = nullptr;
    std::int32_t values[2] = {};
};

// Answers the pixel at (values[0], values[1]) of the object's current image. It answers 0 when
// there is no object, no image, no surface, or GetPixel fails.
void PixelColour() {
    ActiveCall c(2);
    COLORREF colour = 0;
    if (c.object && c.object->image)
        if (auto surface = ImageSurface(static_cast<DWORD>(c.object->image)))
            if (!surface->GetPixel(c.values[0], c.values[1], colour)) colour = 0;
    SetTopInt(static_cast<std::int32_t>(colour));
}

// The physics body's angle when a physics movement holds the object, else its own.
void Angle() {
    ActiveCall c(0);
    float angle = c.object ? c.object->angle : 0.0f;
    // PhysicsBodyAngle may overwrite the object's own angle with the body's; if it does not, the
    // object's angle stands.
    if (c.object) PhysicsBodyAngle(c.object, angle);
    ExpressionTop() = TypedValue::Double(angle);
}

// Field is a float member of the extended object, read through the member pointer; with no object
// the answer is 0.
template <float RunObjectExtended::*Field> void FloatField() {
    ActiveCall c(0);
    ExpressionTop() = TypedValue::Double(c.object ? c.object->*Field : 0.0);
}

} // namespace

// Fills the Active type's slots: actions 80 to 89 and expressions 80 to 83. Any routine already in
// those slots is replaced.
void InstallActiveObjectRoutines() {
    SetActionRoutine(TypeActive, 80, AddAsBackdrop<false>);
    SetActionRoutine(TypeActive, 81, Order<MoveSpriteToFront>);
    SetActionRoutine(TypeActive, 82, Order<MoveSpriteToBack>);
    SetActionRoutine(TypeActive, 83, AddAsBackdrop<true>);
    SetActionRoutine(TypeActive, 84, ReplaceColour);
    SetActionRoutine(TypeActive, 85, SetScale<Axes::Both>);
    SetActionRoutine(TypeActive, 86, SetScale<Axes::X>);
    SetActionRoutine(TypeActive, 87, SetScale<Axes::Y>);
    SetActionRoutine(TypeActive, 88, SetAngle);
    SetActionRoutine(TypeActive, 89, LoadFrameFromFile);
    SetExpressionRoutine(TypeActive, 80, PixelColour);
    SetExpressionRoutine(TypeActive, 81, FloatField<&RunObjectExtended::scaleX>);
    SetExpressionRoutine(TypeActive, 82, FloatField<&RunObjectExtended::scaleY>);
    SetExpressionRoutine(TypeActive, 83, Angle);
}

} // namespace vtrrt
