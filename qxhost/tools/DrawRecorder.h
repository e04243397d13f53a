// A draw access that records what a tool draws into one view: colours,
// patterns, lines, triangles, quads and texts, in world coordinates.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "module/host/Tool.h"
#include "qxhost/log/EventLog.h"
#include "qxhost/scene/Triple.h"

namespace qxhost {

struct DrawnShape {
    enum class Kind { Line, Triangle, Quad, Text } kind = Kind::Line;
    std::array<Triple, 4> points{};  // as many as the kind has
    std::string text;
    std::array<float, 4> colour{1, 1, 1, 1};
    int pattern = 0;  // 0 solid, 1 dashed
};

class DrawRecorder {
public:
    // view: the view drawn; eye and direction: that view's eye position and
    // viewing direction, handed to the tool in the access.
    DrawRecorder(int view, const Triple& eye, const Triple& direction);
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    // The access to hand to the tool's draw callback; valid while the
    // recorder lives.
    const DrawAccess* Access() const { return &access_; }
    const std::vector<DrawnShape>& Shapes() const { return shapes_; }
    DrawCounts Counts() const;

private:
    static void SetColour(void* context, const float rgba[4]);
    static void SetPattern(void* context, int pattern);
    static void SetTexture(void* context, int, void*);
    static void SetCoordinates(void* context, int);
    static void Point(void* context, const double p[3], int);
    static void Line(void* context, const double a[3], const double b[3], int);
    static void Triangle(void* context, const double a[3], const double b[3], const double c[3], int);
    static void Quad(void* context, const double a[3], const double b[3], const double c[3], const double d[3], int);
    static void Circle(void* context, const double centre[3], double radius, int);
    static void Text(void* context, const double p[3], const char* text, int, int);
    void Add(DrawnShape::Kind kind, std::initializer_list<const double*> points, const char* text);

    DrawAccess access_{};
    std::array<float, 4> colour_{1, 1, 1, 1};
    int pattern_ = 0;
    std::vector<DrawnShape> shapes_;
};

}  // namespace qxhost
