// The blocks of a run object's record that every layer from the event engine up reads: the extended header,
// and the sprite, animation and movement blocks its flags give it.
#pragma once

#include "plugin/run_object.h"

#include <cstdint>

namespace vtrrt {

// The blocks of a record; null when the object has none.
// (Inline: the object pass and the movements ask for them many times an object.)
inline RunObjectExtended* ExtendedOf(RunObject* object) {
    if (!object || !(object->objectFlags & ObjectExtendedHeader)) return nullptr;
    return static_cast<RunObjectExtended*>(object);
}
inline ObjectSpriteBlock* SpriteBlockOf(RunObject* object) {
    RunObjectExtended* x = ExtendedOf(object);
    if (!x || !(object->objectFlags & ObjectHasSprite) || x->spriteBlock == 0) return nullptr;
    return reinterpret_cast<ObjectSpriteBlock*>(reinterpret_cast<std::uint8_t*>(object) + x->spriteBlock);
}
inline std::uint8_t* AnimationBlockOf(RunObject* object) {
    RunObjectExtended* x = ExtendedOf(object);
    if (!x || !(object->objectFlags & ObjectHasAnimation) || x->animationBlock == 0) return nullptr;
    return reinterpret_cast<std::uint8_t*>(object) + x->animationBlock;
}
inline std::uint8_t* MovementBlockOf(RunObject* object) {
    if (!ExtendedOf(object) || !(object->objectFlags & ObjectHasMovement)) return nullptr;
    return reinterpret_cast<std::uint8_t*>(object) + RunObjectExtendedBlocksStart;
}

} // namespace vtrrt
