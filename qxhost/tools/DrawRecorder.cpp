/*
 * Records what a tool draws into one view. The constructor fills a callback table with static
 * functions and the recorder's own address as context; Begin resets the drawing state and opens
 * the recorder, and End closes it. Every callback first passes through Open, which finds the
 * recorder by way of the active host, and lines, triangles, quads and texts then go on to Add.
 * Shapes stay readable after End, until the next Begin clears them.
 */
#include "qxhost/tools/DrawRecorder.h"

#include "qxhost/Host.h"
#include "qxhost/state/Guarded.h"

namespace qxhost {

DrawRecorder::DrawRecorder() {
    // Ties the table to this object's address, which Open compares against, so the recorder must
    // stay where it was built.
    access_.context = this;
    access_.setColour = Guard<SetColour>;
    access_.setPattern = Guard<SetPattern>;
    access_.setTexture = Guard<SetTexture>;
    access_.setCoordinates = Guard<SetCoordinates>;
    access_.point = Guard<Point>;
    access_.line = Guard<Line>;
    access_.triangle = Guard<Triangle>;
    access_.quad = Guard<Quad>;
    access_.circle = Guard<Circle>;
    access_.text = Guard<Text>;
}

void DrawRecorder::Begin(int view, const Triple& eye, const Triple& direction) {
    access_.view = view;
    for (int i = 0; i < 3; ++i) {
        access_.viewPosition[i] = eye[i];
        access_.viewDirection[i] = direction[i];
    }
    // Colour and pattern start afresh for each callback, so one view's last settings do not carry
    // over into the next.
    colour_ = {1, 1, 1, 1};
    pattern_ = 0;
    shapes_.clear();
    open_ = true;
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

// The context is only compared, not followed, so a stale or foreign pointer does no harm here.
// Without an active host there is no session to log to, and the call is dropped silently. The
// checks "context" and "closed" are shared by all operations, so each is logged once per
// activation, whichever operation hits it first.
DrawRecorder* DrawRecorder::Open(void* context, const char* entry) {
    Host* host = Host::Active();
    if (!host) return nullptr;
    ToolSession& session = host->Tool();
    if (context != &session.Recorder()) {
        session.Violation(entry, "context", "the context is not the one in the draw access");
        return nullptr;
    }
    if (!session.Recorder().open_) {
        session.Violation(entry, "closed", "called after the draw callback returned");
        return nullptr;
    }
    return &session.Recorder();
}

void DrawRecorder::Add(DrawnShape::Kind kind, std::initializer_list<const double*> points, const char* text,
                       const char* entry) {
    DrawnShape shape;
    shape.kind = kind;
    std::size_t i = 0;
    for (const double* p : points) {
        // The shape is still local here, so a null point drops it whole: a quad with a null third
        // corner stores nothing. Host::Active() needs no test, because Open has already succeeded
        // for this call.
        if (!p) return Host::Active()->Tool().Violation(entry, entry, "null point");
        shape.points[i++] = {p[0], p[1], p[2]};
    }
    if (text) shape.text = text;
    // Each shape keeps the colour and pattern in force when it was drawn; later changes leave it
    // alone.
    shape.colour = colour_;
    shape.pattern = pattern_;
    shapes_.push_back(std::move(shape));
}

void DrawRecorder::SetColour(void* context, const float rgba[4]) {
    DrawRecorder* self = Open(context, "draw.setColour");
    if (!self) return;
    if (!rgba) return Host::Active()->Tool().Violation("draw.setColour", "draw.setColour", "null colour");
    self->colour_ = {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void DrawRecorder::SetPattern(void* context, int pattern) {
    if (DrawRecorder* self = Open(context, "draw.setPattern")) self->pattern_ = pattern;
}

// These four only check that the call is allowed and record nothing, so points and circles do not
// show up in Counts.
void DrawRecorder::SetTexture(void* context, int, void*) { Open(context, "draw.setTexture"); }
void DrawRecorder::SetCoordinates(void* context, int) { Open(context, "draw.setCoordinates"); }
void DrawRecorder::Point(void* context, const double*, int) { Open(context, "draw.point"); }
void DrawRecorder::Circle(void* context, const double*, double, int) { Open(context, "draw.circle"); }

void DrawRecorder::Line(void* context, const double a[3], const double b[3], int) {
    if (DrawRecorder* self = Open(context, "draw.line")) self->Add(DrawnShape::Kind::Line, {a, b}, nullptr, "draw.line");
}

void DrawRecorder::Triangle(void* context, const double a[3], const double b[3], const double c[3], int) {
    if (DrawRecorder* self = Open(context, "draw.triangle"))
        self->Add(DrawnShape::Kind::Triangle, {a, b, c}, nullptr, "draw.triangle");
}

void DrawRecorder::Quad(void* context, const double a[3], const double b[3], const double c[3], const double d[3],
                        int) {
    if (DrawRecorder* self = Open(context, "draw.quad"))
        self->Add(DrawnShape::Kind::Quad, {a, b, c, d}, nullptr, "draw.quad");
}

void DrawRecorder::Text(void* context, const double p[3], const char* text, int, int) {
    DrawRecorder* self = Open(context, "draw.text");
    if (!self) return;
    // Tested before Add, which takes a null text to mean a shape without one.
    if (!text) return Host::Active()->Tool().Violation("draw.text", "draw.text", "null text");
    self->Add(DrawnShape::Kind::Text, {p}, text, "draw.text");
}

}  // namespace qxhost
