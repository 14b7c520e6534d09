// The effect object: storage of an effect's parameters and the calls that hand it to a surface
// implementation.
#include "vtrs2/effect.h"

#include "vtrs2/surface.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

using namespace win32;

namespace {

// Default colour coefficient of a new effect.
constexpr DWORD OpaqueWhite = 0xFFFFFFFF;

// Toward zero, saturating: a float that does not fit (or is not a number) gives the nearest integer, 0 for
// not a number, where a plain conversion would be undefined.
int Truncate(float value) {
    // 2147483648.0f is the first float above INT_MAX, which a float cannot hold exactly. For
    // example, 3.9f gives 3, -3.9f gives -3, and 3e9f gives INT_MAX.
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

float AsFloat(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

std::uint32_t BitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// An integer's or a float's bits.
std::uint32_t Low32(const EffectParamValue& v) {
    return static_cast<std::uint32_t>(v.value);
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters are folded. The strings match only if both end together, so "Scale" does not
// match "Scales".
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
}

// Gives null for no values, a count of 0 or less, or a failed allocation. Callers then set
// paramCount to 0.
EffectParamValue* CopyValues(const EffectParamValue* values, int count) {
    if (!values || count <= 0) return nullptr;
    auto* copy = new (std::nothrow) EffectParamValue[static_cast<std::size_t>(count)];
    if (copy) std::memcpy(copy, values, sizeof(EffectParamValue) * static_cast<std::size_t>(count));
    return copy;
}

} // namespace

CEffectEx::CEffectEx()
    : rgba(OpaqueWhite), flags(0), source(nullptr), compiled(nullptr), options(0), paramCount(0),
      names(nullptr), values(nullptr), attached(nullptr), effectIndex(0), extra(0) {}

// Parameter values are copied into a new array. The source text and names pointers are shared, and
// the destructor frees neither. The copy starts uncompiled and attached to no implementation.
CEffectEx::CEffectEx(const CEffectEx& other)
    : rgba(other.rgba), flags(other.flags), source(other.source), compiled(nullptr), options(other.options),
      paramCount(other.paramCount), names(other.names), values(CopyValues(other.values, other.paramCount)),
      attached(nullptr), effectIndex(other.effectIndex), extra(other.extra) {
    if (!values) paramCount = 0;
}

CEffectEx& CEffectEx::operator=(const CEffectEx& other) {
    if (this == &other) return *this;
    EffectParamValue* copy = CopyValues(other.values, other.paramCount);
    // Assignment detaches from any implementation and clears compiled. The assigned effect must be
    // attached again before it is prepared.
    Detach();
    delete[] values;
    rgba = other.rgba;
    flags = other.flags;
    source = other.source;
    options = other.options;
    names = other.names;
    values = copy;
    paramCount = copy ? other.paramCount : 0;
    effectIndex = other.effectIndex;
    extra = other.extra;
    return *this;
}

CEffectEx::~CEffectEx() {
    delete[] values;
    values = nullptr;
    // The implementation that prepared this effect is told before the effect goes away.
    if (attached) attached->DetachEffect(this);
}

void CEffectEx::Detach() {
    if (attached) attached->DetachEffect(this);
    compiled = nullptr;
    attached = nullptr;
}

// Old values are dropped and new ones start zeroed. The count is clamped to 32767 so it fits the
// 16-bit paramCount. A failed allocation still answers 1, with no parameters. types, when given,
// must hold count entries. The creator flags are replaced outright, and a texture parameter adds
// EffectHasTextures.
int CEffectEx::SetParameters(const char* sourceText, int index, DWORD creatorFlags, int count,
                             const char* parameterNames, const BYTE* types) {
    delete[] values;
    values = nullptr;
    paramCount = 0;
    source = sourceText;
    effectIndex = index;
    flags = creatorFlags;
    names = parameterNames;
    if (count <= 0) return 1;
    if (count > std::numeric_limits<std::int16_t>::max()) count = std::numeric_limits<std::int16_t>::max();
    values = new (std::nothrow) EffectParamValue[static_cast<std::size_t>(count)]();
    if (!values) return 1;
    paramCount = static_cast<std::int16_t>(count);
    if (!types) return 1;
    for (int i = 0; i < count; ++i) {
        values[i].type = types[i];
        if (types[i] == EffectParamTexture) flags |= EffectHasTextures;
    }
    return 1;
}

int CEffectEx::AttachToSurface(cSurface* surface) {
    // This only acts on an effect not yet compiled. The implementation's AttachEffect is what sets
    // compiled. An effect already compiled answers 1 without calling it.
    if (!compiled && surface) {
        attached = surface->GetImplementation();
        attached->AttachEffect(this);
        // An implementation that did not prepare the effect is not kept: nothing is to be detached from it,
        // and it may be gone before the effect is.
        if (!compiled) attached = nullptr;
    }
    return compiled != nullptr;
}

void* CEffectEx::GetCompiled() {
    return compiled;
}

void CEffectEx::DetachFromSurface(int) {
    // DetachEffect is called only while Prepared() holds.
    if (Prepared()) attached->DetachEffect(this);
}

int CEffectEx::Compile(cSurface* surface, char* message, int messageSize) {
    if (!surface) return 0;
    return surface->GetImplementation()->CompileEffect(this, message, messageSize);
}

int CEffectEx::GetParamType(int index) {
    return InRange(index) ? values[index].type : 0;
}

// names holds one null-terminated name per parameter, back to back, walked in step with the index.
// For example, "color\0scale\0" finds "SCALE" at 1. A name not found, or no names at all, gives
// -1.
int CEffectEx::FindParam(const char* name) {
    if (!names || !name) return -1;
    const char* at = names;
    for (int i = 0; i < paramCount; ++i) {
        if (EqualNoCase(at, name)) return i;
        at += std::strlen(at) + 1;
    }
    return -1;
}

DWORD CEffectEx::GetRgbaCoefficient() {
    return rgba;
}

DWORD CEffectEx::GetFlags() {
    return flags;
}

int CEffectEx::GetParamCount() {
    return paramCount;
}

int CEffectEx::GetParamInt(int index) {
    // The extra index reads the separate extra field, not the parameter array.
    if (index == EffectParamExtra) return static_cast<int>(extra);
    if (!InRange(index)) return 0;
    const EffectParamValue& v = values[index];
    switch (v.type) {
    case EffectParamInteger:
    case EffectParamIntegerAsFloat:
        return static_cast<int>(Low32(v));
    case EffectParamFloat:
        // A float parameter is truncated with saturation, so 2.7f gives 2. Texture and unknown
        // types give 0.
        return Truncate(AsFloat(Low32(v)));
    default:
        return 0;
    }
}

float CEffectEx::GetParamFloat(int index) {
    if (!InRange(index)) return 0.0f;
    const EffectParamValue& v = values[index];
    switch (v.type) {
    case EffectParamInteger:
    case EffectParamIntegerAsFloat:
        // The stored bits are read as signed, so 0xFFFFFFFF gives -1.0f, not about 4.29e9.
        return static_cast<float>(static_cast<std::int32_t>(Low32(v)));
    case EffectParamFloat:
        return AsFloat(Low32(v));
    default:
        return 0.0f;
    }
}

std::uintptr_t CEffectEx::GetParamTexture(int index) {
    return InRange(index) && values[index].type == EffectParamTexture ? values[index].value : 0;
}

DWORD CEffectEx::SetRgbaCoefficient(DWORD value) {
    rgba = value;
    return value;
}

void CEffectEx::SetFlags(DWORD value) {
    // Only the bits in EffectCreatorFlagsMask are replaced. Bits outside it keep their value.
    flags = (flags & ~EffectCreatorFlagsMask) | (value & EffectCreatorFlagsMask);
}

void CEffectEx::PushParameter(int index) {
    // A changed value reaches the implementation only while the effect is prepared. Otherwise it
    // is just stored.
    if (Prepared()) attached->SetEffectParameter(this, index);
}

void CEffectEx::SetParamInt(int index, int value) {
    if (index == EffectParamExtra) {
        extra = value;
        return;
    }
    if (!InRange(index)) return;
    EffectParamValue& v = values[index];
    // Types other than integer and float keep their value, but the index is still pushed.
    if (v.type == EffectParamInteger || v.type == EffectParamIntegerAsFloat)
        v.value = static_cast<std::uint32_t>(value);
    else if (v.type == EffectParamFloat)
        v.value = BitsOf(static_cast<float>(value));
    PushParameter(index);
}

void CEffectEx::SetParamFloat(int index, float value) {
    if (!InRange(index)) return;
    EffectParamValue& v = values[index];
    if (v.type == EffectParamInteger || v.type == EffectParamIntegerAsFloat)
        v.value = static_cast<std::uint32_t>(Truncate(value));
    else if (v.type == EffectParamFloat)
        v.value = BitsOf(value);
    PushParameter(index);
}

void CEffectEx::SetParamTexture(int index, std::uintptr_t texture) {
    // Only the stored value changes. Unlike integers and floats, nothing is pushed to the
    // implementation.
    if (InRange(index) && values[index].type == EffectParamTexture) values[index].value = texture;
}

void CEffectEx::SetOptions(std::int16_t value) {
    options = value;
}

int CEffectEx::GetOptions() {
    return options;
}

int CEffectEx::GetEffectIndex() {
    return effectIndex;
}

CEffectEx* NewEffect() {
    // Gives null when allocation fails.
    return new (std::nothrow) CEffectEx;
}

void DeleteEffect(CEffectEx* effect) {
    delete effect;
}
