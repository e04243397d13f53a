#include "qxhost/tools/DrawRecorder.h"

#include "qxhost/Host.h"

namespace qxhost {

namespace {

DrawRecorder* Self(void* context) { return static_cast<DrawRecorder*>(context); }

void MisuseIfNull(const void* p, const char* entry) {
    if (!p && Host::Active()) Host::Active()->Log().Misuse(entry, "null argument");
}

}  // namespace

DrawRecorder::DrawRecorder(int view, const Triple& eye, const Triple& direction) {
    access_.view = view;
    access_.context = this;
    access_.setColour = SetColour;
    access_.setPattern = SetPattern;
    access_.setTexture = SetTexture;
    access_.setCoordinates = SetCoordinates;
    access_.point = Point;
    access_.line = Line;
    access_.triangle = Triangle;
    access_.quad = Quad;
    access_.circle = Circle;
    access_.text = Text;
    for (int i = 0; i < 3; ++i) {
        access_.viewPosition[i] = eye[i];
        access_.viewDirection[i] = direction[i];
    }
}

DrawCounts DrawRecorder::Counts() const {
    DrawCounts counts;
    for (const DrawnShape& s : shapes_) {
        switch (s.kind) {
            case DrawnShape::Kind::Line: ++counts.lines; break;
            case DrawnShape::Kind::Triangle: ++counts.triangles; break;
            case DrawnShape::Kind::Quad: ++counts.quads; break;
            case DrawnShape::Kind::Text: ++counts.texts; break;
        }
    }
    return counts;
}

void DrawRecorder::Add(DrawnShape::Kind kind, std::initializer_list<const double*> points, const char* text) {
    DrawnShape shape;
    shape.kind = kind;
    std::size_t i = 0;
    for (const double* p : points) {
        if (!p) {
            MisuseIfNull(p, "draw");
            return;
        }
        shape.points[i++] = {p[0], p[1], p[2]};
    }
    if (text) shape.text = text;
    shape.colour = colour_;
    shape.pattern = pattern_;
    shapes_.push_back(std::move(shape));
}

void DrawRecorder::SetColour(void* context, const float rgba[4]) {
    if (!rgba) return MisuseIfNull(rgba, "draw.setColour");
    Self(context)->colour_ = {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void DrawRecorder::SetPattern(void* context, int pattern) { Self(context)->pattern_ = pattern; }
void DrawRecorder::SetTexture(void*, int, void*) {}
void DrawRecorder::SetCoordinates(void*, int) {}
void DrawRecorder::Point(void*, const double*, int) {}
void DrawRecorder::Circle(void*, const double*, double, int) {}

void DrawRecorder::Line(void* context, const double a[3], const double b[3], int) {
    Self(context)->Add(DrawnShape::Kind::Line, {a, b}, nullptr);
}

void DrawRecorder::Triangle(void* context, const double a[3], const double b[3], const double c[3], int) {
    Self(context)->Add(DrawnShape::Kind::Triangle, {a, b, c}, nullptr);
}

void DrawRecorder::Quad(void* context, const double a[3], const double b[3], const double c[3], const double d[3],
                        int) {
    Self(context)->Add(DrawnShape::Kind::Quad, {a, b, c, d}, nullptr);
}

void DrawRecorder::Text(void* context, const double p[3], const char* text, int, int) {
    if (!text) return MisuseIfNull(text, "draw.text");
    Self(context)->Add(DrawnShape::Kind::Text, {p}, text);
}

}  // namespace qxhost
