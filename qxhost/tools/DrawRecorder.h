// The draw access the host hands a tool's draw callback, and a record of
// what the tool draws through it into one view: colours, patterns, lines,
// triangles, quads and texts, in world coordinates. The access stays valid
// memory for the host's lifetime, so a tool that keeps it and draws later
// is caught (logged as misuse) instead of writing into freed memory.
#pragma once

#include <array>
#include <initializer_list>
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
    DrawRecorder();
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    // Opens the access for one draw callback into `view`, whose eye position
    // and viewing direction it carries; forgets what was drawn before.
    void Begin(int view, const Triple& eye, const Triple& direction);
    // Closes it: drawing through it is misuse until the next Begin.
    void End() { open_ = false; }

    // The access to hand to the tool's draw callback.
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
    // The recorder behind `context` while it is open; null (logged) when the
    // context is not the access's or the draw callback has returned.
    static DrawRecorder* Open(void* context, const char* entry);
    void Add(DrawnShape::Kind kind, std::initializer_list<const double*> points, const char* text, const char* entry);

    bool open_ = false;
    std::array<float, 4> colour_{1, 1, 1, 1};
    int pattern_ = 0;
    std::vector<DrawnShape> shapes_;
    // Not the first member, so that a tool passing the access itself as the
    // context is told apart from the context it was given.
    DrawAccess access_{};
};

}  // namespace qxhost
