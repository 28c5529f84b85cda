// The kernels are the classic minimax polynomials of Sun's fdlibm (sin and cos on [-pi/4, pi/4], atan on
// reduced arguments); the argument reduction is a three-part Cody-Waite subtraction of multiples of pi/2,
// exact for the angles of play (|x| below about 2^19 pi/2); beyond that the result stays deterministic
// but loses accuracy, which no rule relies on.
#include "rulesmath/rules_math.h"

#include <cmath>

namespace rules_math {

namespace {

constexpr double kInvPio2 = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00;   // first 33 bits of pi/2
constexpr double kPio2_1t = 6.07710050650619224932e-11;  // pi/2 - kPio2_1
constexpr double kPio2_2 = 6.07710050630396597660e-11;   // next 33 bits
constexpr double kPio2_2t = 2.02226624879595063154e-21;
constexpr double kPio2_3 = 2.02226624871116645580e-21;
constexpr double kPio2_3t = 8.47842766036889956997e-32;

double kernelSin(double x, double y) {  // sin(x + y), |x + y| <= pi/4, y the tail of x
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x, w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernelCos(double x, double y) {  // cos(x + y), |x + y| <= pi/4
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = x * x, w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z, v = 1.0 - hz;
    return v + (((1.0 - v) - hz) + (z * r - x * y));
}

double nearest(double v) {                       // round half away from zero, without a libc call
    constexpr double kBig = 4503599627370496.0;  // 2^52: adding and subtracting rounds to an integer
    const double a = v < 0 ? -v : v;
    if (!(a < kBig)) return v;
    double r = (a + 0.5 + kBig) - kBig;
    if (r - a > 0.5) r -= 1.0;  // the addition rounded half-way cases up once too often
    return v < 0 ? -r : r;
}

// x = n pi/2 + (hi + lo), |hi + lo| <= about pi/4; returns n mod 4.
int reduce(double x, double& hi, double& lo) {
    const double a = x < 0 ? -x : x;
    if (a <= 7.85398163397448278999e-01) {
        hi = x;
        lo = 0;
        return 0;
    }
    const double n = nearest(x * kInvPio2);
    double r = x - n * kPio2_1, w = n * kPio2_1t;
    double y = r - w;
    // Two more parts where the first subtraction cancelled many bits.
    double t = r;
    w = n * kPio2_2;
    r = t - w;
    w = n * kPio2_2t - ((t - r) - w);
    y = r - w;
    t = r;
    w = n * kPio2_3;
    r = t - w;
    w = n * kPio2_3t - ((t - r) - w);
    y = r - w;
    hi = y;
    lo = (r - y) - w;
    // n mod 4 of a double integer: fmod is exact in every libc.
    double q = std::fmod(n, 4.0);
    if (q < 0) q += 4.0;
    return static_cast<int>(q);
}

bool isNan(double v) {
    return v != v;
}

double atanKernel(double x) {  // atan of |x| <= 7/16 and beyond, by fdlibm's reduction table
    static constexpr double atanhi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                        9.82793723247329054082e-01, 1.57079632679489655800e+00};
    static constexpr double atanlo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                        1.39033110312309984516e-17, 6.12323399573676603587e-17};
    static constexpr double aT[] = {
        3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
        -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
        6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
        -3.65315727442169155270e-02, 1.62858201153657823623e-02};
    const bool negative = x < 0;
    double a = negative ? -x : x;
    int id = -1;
    if (a >= 0.4375) {
        if (a < 1.1875) {
            if (a < 0.6875) {
                id = 0;
                a = (2.0 * a - 1.0) / (2.0 + a);
            } else {
                id = 1;
                a = (a - 1.0) / (a + 1.0);
            }
        } else if (a < 2.4375) {
            id = 2;
            a = (a - 1.5) / (1.0 + 1.5 * a);
        } else {
            id = 3;
            a = -1.0 / a;
        }
    }
    const double z = a * a, w = z * z;
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    double r;
    if (id < 0) {
        r = a - a * (s1 + s2);
    } else {
        r = atanhi[id] - ((a * (s1 + s2) - atanlo[id]) - a);
    }
    return negative ? -r : r;
}

}  // namespace

double sin(double x) {
    if (isNan(x) || x - x != 0) return x - x;  // NaN and the infinities
    double hi, lo;
    switch (reduce(x, hi, lo)) {
        case 0:
            return kernelSin(hi, lo);
        case 1:
            return kernelCos(hi, lo);
        case 2:
            return -kernelSin(hi, lo);
        default:
            return -kernelCos(hi, lo);
    }
}

double cos(double x) {
    if (isNan(x) || x - x != 0) return x - x;
    double hi, lo;
    switch (reduce(x, hi, lo)) {
        case 0:
            return kernelCos(hi, lo);
        case 1:
            return -kernelSin(hi, lo);
        case 2:
            return -kernelCos(hi, lo);
        default:
            return kernelSin(hi, lo);
    }
}

double atan2(double y, double x) {
    constexpr double kPi = 3.14159265358979311600e+00, kPiLo = 1.22464679914735317720e-16;
    constexpr double kPio2 = 1.57079632679489655800e+00;
    if (isNan(x) || isNan(y)) return x + y;
    const bool yNeg = y < 0 || (y == 0 && 1 / y < 0);
    if (y == 0) {
        const bool xNeg = x < 0 || (x == 0 && 1 / x < 0);
        return xNeg ? (yNeg ? -kPi : kPi) : y;
    }
    if (x == 0) return yNeg ? -kPio2 : kPio2;
    const bool xInf = x - x != 0, yInf = y - y != 0;
    if (xInf && yInf) {
        const double q = x > 0 ? kPio2 / 2 : 3 * kPio2 / 2;
        return yNeg ? -q : q;
    }
    if (xInf) return x > 0 ? (yNeg ? -0.0 : 0.0) : (yNeg ? -kPi : kPi);
    if (yInf) return yNeg ? -kPio2 : kPio2;
    const double z = atanKernel((yNeg ? -y : y) / (x < 0 ? -x : x));  // in [0, pi/2]
    double r;
    if (x > 0)
        r = z;
    else
        r = kPi - (z - kPiLo);
    return yNeg ? -r : r;
}

}  // namespace rules_math
