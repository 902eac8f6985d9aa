#include "powers/animations.h"

namespace gourdfray {

void animateWeirdBirthmark() {}
void animateSpaceAgeGlasses() {}
void animateEvilPower() {}

}  // namespace gourdfray
