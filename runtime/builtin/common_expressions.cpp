// The expressions every object of type 2 and up answers (numbers 1 to 42): its position, box, movement,
// animation, values, flags and strings, ink, font and text colour, action point, distance and angle to a
// point.
#include "builtin/common_objects.h"
#include "builtin/effect_parameters.h"
#include "builtin/object_fonts.h"
#include "builtin/object_state.h"
#include "events/dispatch.h"
#include "events/event_evaluation.h"
#include "events/expression.h"
#include "events/selection.h"
#include "objects/animations.h"
#include "objects/backdrop_layers.h"
#include "objects/movements.h"
#include "objects/physics_movement.h"
#include "objects/run_objects.h"
#include "startup/event_program.h"
#include "startup/ink_effects.h"

#include "vtrs2/banks.h"
#include "vtrs2/effect.h"
#include "win32/kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vtrrt {

using namespace vtrformat;

namespace {

constexpr double Pi = 3.14159265358979323846;

// A value pushed when the expression's object is missing, of the type its routine gives.
enum class Result { Integer, String, Double };

// The token being evaluated: its object and its arguments. The arguments are read whether or not the object
// exists, so that the evaluator goes on after the function's closing token.
struct Call {
    // Reads the token's constant first, then steps past and evaluates each argument in order;
    // callers here ask for 0, 1 or 2 arguments, within the four slots of values.
    explicit Call(int arguments) {
        const std::uint8_t* token = CurrentToken();
        constant = StoredToken(token).At<std::int16_t>(TokenObjectConstantAt);
        for (int i = 0; i < arguments; ++i) {
            StepToken();
            values[i] = *EvaluateExpression();
        }
        // The object is resolved from the token saved before stepping, since StepToken has moved
        // the current token onto the arguments; a null token gives no object.
        object = token ? GetExpressionObject(token) : nullptr;
    }
    std::int32_t Int(int i) const { return values[i].ToInt(); }

    RunObject* object = nullptr;
    std::int32_t constant = 0; // the number some expressions carry in their token
    std::array<TypedValue, 4> values{};
};

// Overwrites the evaluator's top slot rather than adding a slot, so each routine gives exactly one
// result.
void Push(const TypedValue& v) {
    ExpressionTop() = v;
}

void PushString(std::u16string_view text) {
    // Used when MakeTemporaryString gives null, so the pushed string never holds a null pointer.
    static win32::WCHAR empty[1] = {0};
    win32::WCHAR* copy = MakeTemporaryString(text);
    Push(TypedValue::String(copy ? copy : empty));
}

// Gives the zero of the requested type: an empty string, 0.0 or integer 0.
void PushNothing(Result type) {
    if (type == Result::String)
        PushString({});
    else if (type == Result::Double)
        Push(TypedValue::Double(0.0));
    else
        SetTopInt(0);
}

// An expression of the object without arguments that gives an integer.
template <std::int32_t (*Read)(RunObject*)> void Plain() {
    // No arguments are read; a missing object gives 0 without calling Read.
    Call c(0);
    SetTopInt(c.object ? Read(c.object) : 0);
}

RunObjectExtended* Ext(RunObject* o) {
    return ExtendedOf(o);
}

std::int32_t Y(RunObject* o) {
    return o->y;
}
std::int32_t X(RunObject* o) {
    return o->x;
}
std::int32_t Frame(RunObject* o) {
    const ObjectAnimationBlock* a = AnimationOf(o);
    return a ? a->frame : 0;
}
// The speed and settings, as a movement module answers them for its own movement.
std::int32_t Speed(RunObject* o) {
    return MovementSpeed(o);
}
std::int32_t Acceleration(RunObject* o) {
    return MovementAcceleration(o);
}
std::int32_t Deceleration(RunObject* o) {
    return MovementDeceleration(o);
}
std::int32_t Direction(RunObject* o) {
    return GetObjectDirection(o);
}
std::int32_t Left(RunObject* o) {
    // x is the hot spot's position, so the box starts at x minus the hot spot offset: x 100,
    // hotSpotX 16 and width 32 give left 84 and right 116.
    return o->x - o->hotSpotX;
}
std::int32_t Right(RunObject* o) {
    return Left(o) + o->width;
}
std::int32_t Top(RunObject* o) {
    return o->y - o->hotSpotY;
}
std::int32_t Bottom(RunObject* o) {
    return Top(o) + o->height;
}
std::int32_t FixedValue(RunObject* o) {
    // The creation number fills the high 16 bits and the handle's low 16 bits the rest: creation
    // number 3 and handle 5 give 0x30005, which is 196613.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(o->creationNumber) << 16) |
                                     static_cast<std::uint16_t>(o->handle));
}
std::int32_t AnimationNumber(RunObject* o) {
    const ObjectAnimationBlock* a = AnimationOf(o);
    return a ? a->current : 0;
}
std::int32_t MovementNumber(RunObject* o) {
    return (o->objectFlags & ObjectHasMovement) ? CurrentMovementIndex(o) : 0;
}
std::int32_t LayerNumber(RunObject* o) {
    // The stored layer counts from 0, and the expression counts from 1.
    return o->layer + 1;
}
std::int32_t Width(RunObject* o) {
    return o->width;
}
std::int32_t Height(RunObject* o) {
    return o->height;
}
std::int32_t TextColour(RunObject* o) {
    return static_cast<std::int32_t>(GetObjectTextColor(o));
}

std::int32_t SemiTransparency(RunObject* o) {
    const ObjectSpriteBlock* b = SpriteBlockOf(o);
    if (!b) return 0;
    // Only the ink code bits pick the case below; other bits such as InkRgbaCoefficient are tested
    // apart.
    const std::uint32_t code = b->inkEffect & InkCodeBits;
    const auto parameter = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b->inkParameter));
    // For plain semi-transparency the ink parameter is itself the level and is returned unchanged.
    if (code == InkSemiTransparent) return static_cast<std::int32_t>(parameter);
    if (code == InkEffectObject) {
        const std::uint32_t k = InkCoefficientOf(o);
        // The top byte of the coefficient is halved and inverted into 0 to 127: 0xFF gives 0 and
        // 0x80 gives 63. A zero top byte gives 128.
        return (k >> 24) != 0 ? static_cast<std::int32_t>((k >> 25) ^ 0x7F) : 128;
    }
    if (b->inkEffect & InkRgbaCoefficient) {
        const std::uint32_t alpha = parameter >> 24;
        // The same scale from the parameter's top byte: 255 gives 0, 1 gives 127, and 0 gives 128.
        return alpha == 0 ? 128 : static_cast<std::int32_t>((255 - alpha) >> 1);
    }
    return 0;
}

std::int32_t AlphaCoefficient(RunObject* o) {
    // Inverts the coefficient's top byte, so a top byte of 0xFF gives 0 and 0 gives 255.
    return 255 - static_cast<std::int32_t>(InkCoefficientOf(o) >> 24);
}

std::int32_t RgbCoefficient(RunObject* o) {
    const std::uint32_t k = InkCoefficientOf(o);
    if (k == NoInkCoefficient) return 0xFFFFFF;
    // Swaps the low and third bytes: 0x00112233 gives 0x332211. NoInkCoefficient gives white.
    return static_cast<std::int32_t>(((k & 0xFF) << 16) | (k & 0xFF00) | ((k >> 16) & 0xFF));
}

// The action point's offset from the hot spot of the image the object shows.
win32::POINT ActionPoint(RunObject* o) {
    RunObjectExtended* x = Ext(o);
    win32::POINT p{o->x, o->y};
    ImageInfo info{};
    // The object's own position is kept when it has no extended part, no animation or image, or
    // the transformed image info cannot be read.
    if (x && (o->objectFlags & ObjectHasAnimation) && x->image &&
        GetTransformedImageInfo(BanksOfApplication(), static_cast<win32::DWORD>(x->image), x->angle,
                                x->scaleX, x->scaleY, &info)) {
        // Both offsets come from the image as rotated and scaled by the object's angle and scale.
        p.x += info.actionX - info.hotX;
        p.y += info.actionY - info.hotY;
    }
    return p;
}
std::int32_t ActionPointX(RunObject* o) {
    return ActionPoint(o).x;
}
std::int32_t ActionPointY(RunObject* o) {
    return ActionPoint(o).y;
}

void AlterableFlag() {
    Call c(1);
    const std::uint32_t* flags = AlterableFlags(c.object);
    // The index is masked to 0 to 31, so 33 reads bit 1; missing flags give 0.
    SetTopInt(flags && ((*flags >> (c.Int(0) & 31)) & 1) ? 1 : 0);
}

void ObjectCount() {
    const StoredToken token(CurrentToken());
    // Builds no Call and reads no arguments. It counts instances of the token's resolved object
    // number, or gives 0 when the token lacks that field.
    SetTopInt(token.HoldsField<std::uint16_t>(TokenObjectResolvedAt)
                  ? InstanceCountOf(token.At<std::uint16_t>(TokenObjectResolvedAt))
                  : 0);
}

void PushValue(RunObject* o, std::int32_t n) {
    // The value's string stays the object's: the expression gives a copy that lives through the loop.
    const TypedValue v = o ? ReadAlterableValue(o, n) : TypedValue::Int(0);
    if (v.IsString())
        PushString(v.Text());
    else
        Push(v);
}

void ValueOfToken() {
    Call c(0);
    // The value's number comes from the token's constant, not from an argument.
    PushValue(c.object, c.constant);
}
void ValueOfArgument() {
    Call c(1);
    PushValue(c.object, c.Int(0));
}

void StringOfToken() {
    Call c(0);
    PushString(c.object ? AlterableString(c.object, c.constant) : std::u16string_view{});
}
void StringOfArgument() {
    Call c(1);
    PushString(c.object ? AlterableString(c.object, c.Int(0)) : std::u16string_view{});
}

void FontName() {
    Call c(0);
    win32::LOGFONTW font{};
    // No object or no readable font gives an empty name.
    if (!c.object || !GetObjectFont(c.object, &font)) return PushString({});
    PushString(std::u16string_view(font.lfFaceName, std::char_traits<char16_t>::length(font.lfFaceName)));
}

void FontSize() {
    Call c(0);
    win32::LOGFONTW font{};
    if (!c.object || !GetObjectFont(c.object, &font)) return SetTopInt(0);
    // lfHeight may be negative, so its size is taken before turning pixels into points, rounded:
    // 16 pixels at 96 per inch give 12.
    SetTopInt(static_cast<std::int32_t>(std::abs(font.lfHeight) * 72.0 / ScreenPixelsPerInch() + 0.5));
}

void EffectParameter() {
    Call c(1);
    const ObjectSpriteBlock* b = SpriteBlockOf(c.object);
    // The parameter is looked up only when the ink is an effect object; otherwise null is passed.
    // The argument is read as the parameter's name.
    PushEffectParameter(b && (b->inkEffect & InkCodeBits) == InkEffectObject
                            ? static_cast<CEffectEx*>(b->inkParameter)
                            : nullptr,
                        c.values[0].Text());
}

double Distance(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}
// Degrees counter-clockwise (Y up) of a vector, from 0 to 359.
std::int32_t Degrees(double dx, double upward) {
    // atan2 gives -180 to 180 degrees and the cast truncates toward zero, so negative angles get
    // 360 added: straight down, -90, becomes 270.
    auto a = static_cast<std::int32_t>(std::atan2(upward, dx) * 180.0 / Pi);
    return a < 0 ? a + 360 : a;
}

void DistanceToPoint() {
    Call c(2);
    if (!c.object) return SetTopInt(0);
    // The offset is the point minus the object's position, and the distance is truncated: an
    // offset of (3, 4) gives 5.
    SetTopInt(static_cast<std::int32_t>(
        Distance(c.values[0].ToDouble() - c.object->x, c.values[1].ToDouble() - c.object->y)));
}

void AngleToPoint() {
    Call c(2);
    if (!c.object) return SetTopInt(0);
    // The Y offset is reversed, the object's y minus the point's, because screen Y grows downward
    // while Degrees wants Y up.
    SetTopInt(Degrees(c.values[0].ToDouble() - c.object->x, c.object->y - c.values[1].ToDouble()));
}

// Values of a physics movement, asked by the expression's number x 256; 0 without one.
template <Result Type, int Number> void PhysicsValue() {
    Call c(0);
    physics::Request request{};
    // Expression 35 asks with code 8960.
    request.code = Number << 8;
    // No object, or a movement that refuses the request, gives the zero of the expression's type.
    if (!c.object || !RequestPhysicsMovement(c.object, request)) return PushNothing(Type);
    if (Type == Result::Double)
        Push(TypedValue::Double(request.realAnswer));
    else
        SetTopInt(request.integerAnswer);
}

struct CommonExpression {
    std::int16_t number;
    ExpressionRoutine routine;
};

// Entries run in number order with 34 absent, so this table installs nothing for 34.
const CommonExpression CommonExpressions[] = {
    {1, Plain<Y>},
    {2, Plain<Frame>},
    {3, Plain<Speed>},
    {4, Plain<Acceleration>},
    {5, Plain<Deceleration>},
    {6, Plain<Direction>},
    {7, Plain<Left>},
    {8, Plain<Right>},
    {9, Plain<Top>},
    {10, Plain<Bottom>},
    {ExpressionX, Plain<X>},
    {12, Plain<FixedValue>},
    {13, AlterableFlag},
    {14, Plain<AnimationNumber>},
    {15, ObjectCount},
    {ExpressionAlterableValue, ValueOfToken},
    {17, Plain<SemiTransparency>},
    {18, Plain<MovementNumber>},
    {19, StringOfToken},
    {20, FontName},
    {21, FontSize},
    {22, Plain<TextColour>},
    {23, Plain<LayerNumber>},
    {24, Plain<MovementGravity>},
    {25, Plain<ActionPointX>},
    {26, Plain<ActionPointY>},
    {27, Plain<AlphaCoefficient>},
    {28, Plain<RgbCoefficient>},
    {29, EffectParameter},
    {30, ValueOfArgument},
    {31, StringOfArgument},
    {32, DistanceToPoint},
    {33, AngleToPoint},
    {35, PhysicsValue<Result::Integer, 35>},
    {36, PhysicsValue<Result::Integer, 36>},
    {37, PhysicsValue<Result::Integer, 37>},
    {38, PhysicsValue<Result::Double, 38>},
    {39, PhysicsValue<Result::Double, 39>},
    {40, Plain<Width>},
    {41, Plain<Height>},
    {42, PhysicsValue<Result::Double, 42>},
};

} // namespace

void InstallCommonExpressionRoutines() {
    for (const CommonExpression& e : CommonExpressions)
        SetCommonExpressionRoutine(e.number, e.routine);
}

} // namespace vtrrt
