// sin, cos and atan2 from IEEE additions, multiplications and divisions only, so that every build and
// platform computes the same bits (no libc routine, no fused multiply-add). Within an ulp or two of the
// true values over the angles a game uses.
#pragma once

namespace rules_math {

double sin(double x);
double cos(double x);
double atan2(double y, double x);

}  // namespace rules_math
