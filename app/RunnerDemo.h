#pragma once
// The autopilot of one level: it steers the hero at the nearest obstacle or
// enemy runner ahead and lets go once the level is over. In a scene without
// the in-game flow controller it also releases the start signal after a short
// count.

// After the scene is loaded, before the first frame.
void RunnerDemoStart();
