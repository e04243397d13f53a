// The module's transform mathematics; conventions in math/Conventions.h.
#pragma once

#include "math/Conventions.h"
#include "math/Hpb.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Significance.h"
#include "math/Vec3.h"
