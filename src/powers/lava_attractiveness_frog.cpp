#include "powers/animations.h"

namespace gourdfray {

void animateLavaBreath() {}
void animateAttractiveness() {}
void animateFrogTongue() {}

}  // namespace gourdfray
