#include "actors/Timer.h"

SR_COMPONENT(Timer);
