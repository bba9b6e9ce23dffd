/*
 * Gives each marker class its SR_COMPONENT line; their bodies are in the header.
 */
#include "actors/Markers.h"

SR_COMPONENT(Enemy);
SR_COMPONENT(Player);
SR_COMPONENT(FeedbackEffect);
SR_COMPONENT(PEDestoryTimed);
