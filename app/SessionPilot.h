#pragma once
// The autopilot of a headless or pictured run: it plays a session as a person
// would, pressing the screens' buttons by name (consent, menu, player
// selection, play, the result dialogue) and steering the hero at whatever it
// can smash, prints what happens as it goes, sums the session up and quits
// once it is back on the main menu. On a menu it waits for the creatives still
// coming (30 s at most in all), so that a session shows the same house ads
// from the server as from the cache and the next launch finds the cache whole.

#include <string_view>

// How the pilot answers the consent dialogue.
enum class ConsentAnswer { Accept, Close };

// The moments of a session a picture can be taken at: "menu" (the main menu
// with its cross-promotion ads), "store" (the coin store, opened from the
// first menu), "selection", "gameplay", "result" (the result dialogue with
// the run's record) and "interstitial" (a cross-promotion interstitial).
bool IsSessionMoment(std::string_view moment);

// After the first scene is loaded, before the first frame. With a moment the
// pilot lingers there until SessionPilotAt says it has come.
void SessionPilotStart(ConsentAnswer consent, std::string_view moment = {});
// Whether the moment asked for has come.
bool SessionPilotAt();
// Every line of the engine's log, so that the summary can count downloads.
void SessionPilotObserve(std::string_view logLine);
// After each frame.
void SessionPilotReport();
// Whether the session went all the way round (splash to menu, a level, and back).
bool SessionPilotCompleted();
