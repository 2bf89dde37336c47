// The soundtrack's instruments, synthesized as a tracker musician of 1995 had them: taken
// from a synth or a drum machine at 8-22 kHz, cut down to what rings, looped where the ear
// found a seam, tuned by ear (c2spd values that are not round) and named on disk.
// Every one is made the same way on every build.
#pragma once

#include "tools/s3m/s3m_writer.h"

namespace s3m {

// Pitched instruments sound middle C at Note(4, 0): their c2spd is their sample rate
// times the pitch's share of it, so a few cents at most from the tempered C.
constexpr double MiddleCHz = 261.6256;

Instrument Kick();       // a 909-style drop from 230 Hz with its click
Instrument Snare();      // two tuned modes under bright noise
Instrument ClosedHat();  // metal and noise above 6 kHz
Instrument OpenHat();
Instrument Bass();   // plucked saw, bright at the attack, looping
Instrument Pad();    // three detuned saws, slow attack, looping
Instrument Lead();   // a saw and a square a few cents apart, driven into buzz, looping
Instrument Pluck();  // short bell-like decay for arpeggios, one shot
Instrument Crash();  // noisy cymbal at 11 kHz, 5 bits, one shot
Instrument Clap();   // three bursts of noise at 11 kHz, one shot
Instrument Chip();   // a quarter-duty square, one period looped: for Jxy arpeggios

}  // namespace s3m
