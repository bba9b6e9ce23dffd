#pragma once
// The headless run of a level until the in-game flow arrives: releases the
// start signal after a short count, steers with the autopilot, reports the
// hero's progress once per game second and, when the level ends, says
// whether it was won or lost and quits.

// After the scene is loaded, before the first frame.
void RunnerDemoStart();
// After each frame.
void RunnerDemoReport(int frame);
