#include "powers/animations.h"

namespace gourdfray {

void animateThirdEye() {}
void animateVampirism() {}

}  // namespace gourdfray
