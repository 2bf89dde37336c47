// What only the tests reach in the sound layer.
#pragma once

#include <cstdint>

// Tests of scenes whose music is not under test: MusicGetInfo reports this source's
// position instead of the player's. nullptr restores the player.
using MusicPositionSource = uint16_t (*)();
void MusicSetPositionSource(MusicPositionSource source);
