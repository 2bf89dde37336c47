// The soundtrack's instruments, synthesized: drums from noise and swept sines, pitched
// voices from sums of harmonics. Every one is made the same way on every build.
#pragma once

#include "tools/s3m/s3m_writer.h"

namespace s3m {

// Pitched instruments hold middle C (261.63 Hz) in this many samples at their C2 speed,
// so Note(4, 0) sounds middle C and the loops close on whole periods.
constexpr int PitchedPeriodSamples = 128;
constexpr uint32_t PitchedC2SpeedHz = 33488;  // 261.6256 Hz x 128
// Drums play at Note(4, 0), one sample of theirs to one of the CD rate.
constexpr uint32_t DrumC2SpeedHz = 44100;
// The gritty drums (crash, clap) are sampled at a quarter of that and sound at Note(4, 0).
constexpr uint32_t GrittyDrumC2SpeedHz = 11025;

Instrument Kick();
Instrument Snare();
Instrument ClosedHat();
Instrument OpenHat();
Instrument Bass();   // plucked saw, bright at the attack, looping
Instrument Pad();    // three detuned saws, slow attack, looping
Instrument Lead();   // saw and square, two detuned voices, looping
Instrument Pluck();  // short bell-like decay for arpeggios, one shot
Instrument Crash();  // noisy cymbal at 11 kHz, 5 bits, one shot
Instrument Clap();   // three bursts of noise at 11 kHz, one shot
Instrument Chip();   // a quarter-duty square, one period looped: for Jxy arpeggios

}  // namespace s3m
