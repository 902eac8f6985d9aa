// The speaker: tones and melodies queued as records on one time line. The
// sound is the game's only clock: tone and playMusic return when the busy
// rule lets the caller go, and every animation runs at the pace of its tones.
#pragma once

#include <string_view>

#include "console/host.h"

namespace gourdfray {

// f hertz (0 for silence, else 37 to 32,767) for d clock ticks of about
// 56.6 ms. Waits while the player is busy, queues one record and returns.
void tone(int frequencyHz, float durationTicks);

// A melody in the PC music macro language (notes A to G, O, L, T, P, MF).
void playMusic(std::string_view commands);

// endProgram: the queue is emptied and the speaker falls silent at once.
void stopSound();

// Back to the state at program start: nothing queued, the music settings at
// T120 L4 O4, normal articulation, foreground.
void resetSound();

}  // namespace gourdfray
