#include "actors/Weapon.h"

SR_COMPONENT(Weapon);
