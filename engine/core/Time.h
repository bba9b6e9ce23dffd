#pragma once
// Frame time, scaled and unscaled, the fixed step and the global time scale.
namespace engine::Time {

float deltaTime();          // scaled; inside a physics step, the fixed step
float unscaledDeltaTime();
float time();               // scaled seconds since start (of this frame)
float unscaledTime();
float realtimeSinceStartup();
float fixedDeltaTime();     // 0.02 s of scaled time
void SetFixedDeltaTime(float step);
float timeScale();
void SetTimeScale(float scale);
float maximumDeltaTime();   // a stall never advances a frame by more (1/3 s)
int frameCount();
bool inFixedTimeStep();

// Exact accumulated times, for waits that must not drift.
double timeAsDouble();
double unscaledTimeAsDouble();

}  // namespace engine::Time
