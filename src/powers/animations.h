// The animation bodies, one for each row of the power table. Each starts on
// a cleared screen with the cursor at row 1, column 1.
#pragma once

namespace gourdfray {

void animateSugarlips();
void animateWaternose();
void animateFlatulence();
void animateThirdEye();
void animateVampirism();
void animateLavaBreath();
void animateAttractiveness();
void animateFrogTongue();
void animateWeirdBirthmark();
void animateSpaceAgeGlasses();
void animateEvilPower();

}  // namespace gourdfray
