/*
 * Reports an item's parameter at a time: motion vectors come from their override or their
 * channels, pivots from the item's own fields whatever the time.
 */
#include "qxhost/scene/ItemParameters.h"

#include "qxhost/scene/Units.h"

namespace qxhost {

// On false `vector` is left as it was, so read it only after true.
bool MotionVectorOfParamCode(int code, MotionVector& vector) {
    switch (code) {
        case ParamPosition: vector = MotionVector::Position; return true;
        case ParamRotation: vector = MotionVector::Rotation; return true;
        case ParamScale: vector = MotionVector::Scale; return true;
        default: return false;
    }
}

bool ParameterValue(const Item& item, int code, double time, double out[3]) {
    MotionVector vector;
    if (MotionVectorOfParamCode(code, vector)) {
        const MotionOverride& o = item.Override(vector);
        // Motion channels are always there, in the item itself.
        const int first = 3 * IndexOf(vector);
        // An active override replaces all three components, and `time` then has no effect. A
        // vector index of 1 reads channels 3, 4 and 5.
        for (int i = 0; i < 3; ++i) out[i] = o.active ? o.value[i] : item.FindChannel(first + i)->Evaluate(time);
        return true;
    }
    if (code == ParamPivotPosition) {
        for (int i = 0; i < 3; ++i) out[i] = item.pivotPosition[i];
        return true;
    }
    if (code == ParamPivotRotation) {
        // The item stores degrees, so 180 is reported as about 3.14159.
        for (int i = 0; i < 3; ++i) out[i] = item.pivotRotationDegrees[i] * DegreesToRadians;
        return true;
    }
    out[0] = out[1] = out[2] = 0;
    return false;
}

Triple ParameterValue(const Item& item, int code, double time) {
    Triple value{};
    ParameterValue(item, code, time, value.data());
    return value;
}

}  // namespace qxhost
