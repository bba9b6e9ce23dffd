#pragma once
// What the player hears of the whole game: one linear volume over every
// source, so that the game can be silenced without touching a source or a
// mixer parameter. 1 when a runtime starts.
namespace engine::AudioListener {

float volume();
// Kept within 0..1.
void SetVolume(float volume);

}  // namespace engine::AudioListener
