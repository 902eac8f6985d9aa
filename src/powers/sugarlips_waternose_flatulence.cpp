#include "powers/animations.h"

namespace gourdfray {

void animateSugarlips() {}
void animateWaternose() {}
void animateFlatulence() {}

}  // namespace gourdfray
