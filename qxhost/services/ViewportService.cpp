// Viewport Info: the scene's views (see qxhost/picture/ViewGeometry.h for
// what the type numbers mean here and how a pixel's size is found).
#include <cmath>

#include "qxhost/state/Guarded.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// The pointer leads into the scene's own vector, not into the entry, so it outlives a temporary
// entry such as Type's.
const View* ViewOf(const ServiceEntry& entry, int view) {
    if (!entry) return nullptr;
    const std::vector<View>& views = entry.host()->GetScene().views;
    // With two views, 0 and 1 pass, while 2 and -1 are logged and give null.
    if (view < 0 || static_cast<std::size_t>(view) >= views.size()) {
        entry.Misuse("unknown view " + std::to_string(view));
        return nullptr;
    }
    return &views[static_cast<std::size_t>(view)];
}

int Count() {
    Host* host = Host::Active();
    return host ? static_cast<int>(host->GetScene().views.size()) : 0;
}

int Type(int view) {
    const View* v = ViewOf(ServiceEntry("viewport.type"), view);
    return v ? v->type : 0;
}

void Position(int view, double out[3]) {
    ServiceEntry entry("viewport.position");
    if (!entry.Given(out, "output")) return;
    // Zeroed before the view is looked up, so an unknown view yields the origin and not the
    // caller's old values. With no host, Given has already returned and out is untouched.
    out[0] = out[1] = out[2] = 0;
    const View* v = ViewOf(entry, view);
    if (!v) return;
    ViewFrame frame = FrameOfView(*v);
    for (int i = 0; i < 3; ++i) out[i] = frame.eye[i];
}

double PixelSize(int view, double pixels, const double centre[3]) {
    ServiceEntry entry("viewport.pixelSize");
    const View* v = ViewOf(entry, view);
    // The view is checked first: a bad view with a null centre logs only the view.
    if (!v || !entry.Given(centre, "centre")) return 0;
    return PixelLength(*v, pixels, centre);
}

// Filled by position, so the order must follow the record's members.
const ViewportInfo2 record = {{Guard<Count>, Guard<Type>, Guard<Position>}, Guard<PixelSize>};

}  // namespace

const ViewportInfo2* ViewportRecord() { return &record; }

}  // namespace qxhost
