#pragma once
// The headless run of the gameplay world until the in-game flow arrives:
// releases the start signal after a short count, steers with the autopilot
// and reports the hero's progress once per game second.

// After the scene is loaded, before the first frame.
void RunnerDemoStart();
// After each frame.
void RunnerDemoReport(int frame);
