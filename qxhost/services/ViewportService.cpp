// Viewport Info: the scene's views (see qxhost/picture/ViewGeometry.h for
// what the type numbers mean here and how a pixel's size is found).
#include <cmath>

#include "qxhost/Host.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

const View* ViewOf(Host& host, int view, const char* entry) {
    const std::vector<View>& views = host.GetScene().views;
    if (view < 0 || static_cast<std::size_t>(view) >= views.size()) {
        host.Log().Misuse(entry, "unknown view " + std::to_string(view));
        return nullptr;
    }
    return &views[static_cast<std::size_t>(view)];
}

int Count() {
    Host* host = Host::Active();
    return host ? static_cast<int>(host->GetScene().views.size()) : 0;
}

int Type(int view) {
    Host* host = Host::Active();
    const View* v = host ? ViewOf(*host, view, "viewport.type") : nullptr;
    return v ? v->type : 0;
}

void Position(int view, double out[3]) {
    Host* host = Host::Active();
    if (!host) return;
    if (!out) {
        host->Log().Misuse("viewport.position", "null output");
        return;
    }
    out[0] = out[1] = out[2] = 0;
    const View* v = ViewOf(*host, view, "viewport.position");
    if (!v) return;
    ViewFrame frame = FrameOfView(*v);
    for (int i = 0; i < 3; ++i) out[i] = frame.eye[i];
}

double PixelSize(int view, double pixels, const double centre[3]) {
    Host* host = Host::Active();
    if (!host) return 0;
    const View* v = ViewOf(*host, view, "viewport.pixelSize");
    if (!v) return 0;
    if (!centre) {
        host->Log().Misuse("viewport.pixelSize", "null centre");
        return 0;
    }
    return PixelLength(*v, pixels, centre);
}

const ViewportInfo2 record = {{Count, Type, Position}, PixelSize};

}  // namespace

const ViewportInfo2* ViewportRecord() { return &record; }

}  // namespace qxhost
