#include "mediation/DaroRorazarad.h"

namespace VeltoInteractive::DaroRorazarad {

SR_COMPONENT(DaroRorazarad);

}  // namespace VeltoInteractive::DaroRorazarad
