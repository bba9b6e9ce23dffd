#include "actors/AI.h"

SR_COMPONENT(AI);
