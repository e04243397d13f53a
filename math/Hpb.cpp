#include "math/Hpb.h"

#include <cfloat>
#include <cmath>

namespace {

struct Trig {
    double ch, sh, cp, sp, cb, sb;
};

Trig TrigOf(const Hpb& a) {
    return {std::cos(a.heading), std::sin(a.heading), std::cos(a.pitch),
            std::sin(a.pitch),   std::cos(a.bank),    std::sin(a.bank)};
}

// Rb × Rp × Rh into rows of `stride` doubles.
void WriteRotation(double* m, int stride, const Hpb& a) {
    const Trig t = TrigOf(a);
    double* r0 = m;
    double* r1 = m + stride;
    double* r2 = m + 2 * stride;
    r0[0] = t.cb * t.ch + t.sb * t.sp * t.sh;
    r0[1] = t.sb * t.cp;
    r0[2] = t.sb * t.sp * t.ch - t.cb * t.sh;
    r1[0] = t.cb * t.sp * t.sh - t.sb * t.ch;
    r1[1] = t.cb * t.cp;
    r1[2] = t.sb * t.sh + t.cb * t.sp * t.ch;
    r2[0] = t.cp * t.sh;
    r2[1] = -t.sp;
    r2[2] = t.cp * t.ch;
}

// 0 for values within ZeroThreshold of zero; NaN passes through.
double Snap(double x) {
    return std::fabs(x) <= ZeroThreshold ? 0.0 : x;
}

// 1/(π·2^22 - 1), the pivot-rotation nudge.
constexpr double NudgeFactor = 1.0 / (Pi * 4194304.0 - 1.0);
constexpr float PiSingle = 3.14159265358979323846f;
constexpr double RadiansPerDegree = 0.017453292519943295;

// The component in single-precision degrees. The volatile stores force
// each step to round as written: no fused multiply-add for the nudge, no
// excess precision in the float steps.
// Infinite when the float steps overflow.
float SingleDegrees(double a, int nudge) {
    volatile double t = a;
    if (nudge) {
        volatile double ka = NudgeFactor * a;
        t = ka + a;
    }
    // Beyond the float range the conversion itself is undefined.
    if (!(std::fabs(t) <= FLT_MAX)) return t > 0 ? INFINITY : -INFINITY;
    volatile float f = static_cast<float>(t);
    f = f * 180.0f;
    f = f / PiSingle;
    return f;
}

// An angle too large for single-precision degrees (beyond about 1.9e36
// radians) would come out infinite; it is first reduced to the angle within
// half a turn of zero that has its sine and cosine, so it keeps the
// rotation the host computes from it (a remainder by the double nearest 2π
// would not, that far out). Every angle that fits keeps the host's rounding.
double QuantizedDegrees(double a, int nudge) {
    const float degrees = SingleDegrees(a, nudge);
    if (std::isfinite(degrees) || !std::isfinite(a)) return degrees;
    return SingleDegrees(std::atan2(std::sin(a), std::cos(a)), nudge);
}

void Quantize(Hpb& a, int nudge, bool toDegrees) {
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(a[i]) > ZeroThreshold)) continue;
        const double degrees = QuantizedDegrees(a[i], nudge);
        a[i] = toDegrees ? degrees : degrees * RadiansPerDegree;
    }
}

}  // namespace

void HpbToMat3(Mat3& out, const Hpb& a) {
    WriteRotation(out.m, 3, a);
}

void HpbToMat4(Mat4& out, const Hpb& a) {
    Mat4Identity(out);
    WriteRotation(out.m, 4, a);
}

void HpbToMat3Reversed(Mat3& out, const Hpb& a) {
    const Trig t = TrigOf(a);
    out = {{
        t.ch * t.cb - t.sh * t.sp * t.sb, t.ch * t.sb + t.sh * t.sp * t.cb, -t.sh * t.cp,
        -t.sb * t.cp,                     t.cp * t.cb,                      t.sp,
        t.sh * t.cb + t.ch * t.sp * t.sb, t.sh * t.sb - t.ch * t.sp * t.cb, t.ch * t.cp,
    }};
}

void Mat3ToHpb(Hpb& out, const Mat3& m, int gimbalFlag) {
    const double* e = m.m;
    const double t = e[7];
    double pitch, cp;
    // Clamp rather than let asin of a slightly unnormalised entry give NaN.
    if (t >= 1) {
        pitch = -HalfPi;
        cp = 0;
    } else if (t <= -1) {
        pitch = HalfPi;
        cp = 0;
    } else {
        pitch = Snap(std::asin(-t));
        cp = std::cos(pitch);
    }
    if (gimbalFlag && std::fabs(cp) <= ZeroThreshold) {
        // Heading and bank turn about the same axis here; keep it all in
        // heading.
        out = {Snap(std::atan2(-e[2], e[0])), pitch, 0};
    } else {
        out = {Snap(std::atan2(e[6], e[8])), pitch, Snap(std::atan2(e[1], e[4]))};
    }
}

void QuantizeHpb(Hpb& a, int nudge) {
    Quantize(a, nudge, false);
}

void QuantizeHpbToDegrees(Hpb& a, int nudge) {
    Quantize(a, nudge, true);
}
