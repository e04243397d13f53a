// Any bytes given to the scene reader: no crash, no hang; what it accepts
// saves back to the same bytes, reads again, and survives an edit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"

namespace {

// What survives a save whatever the identifiers become.
struct Shape {
    std::size_t items = 0, parented = 0, targeted = 0, keys = 0;
};

Shape ShapeOf(const qxhost::Scene& scene) {
    Shape shape;
    for (const qxhost::Item* item : scene.ItemsInOrder()) {
        ++shape.items;
        shape.parented += item->Parent() != 0 ? 1 : 0;
        shape.targeted += item->Target() != 0 ? 1 : 0;
        for (std::size_t i = 0; i < item->ChannelCount(); ++i) shape.keys += item->ChannelAt(i)->envelope.KeyCount();
    }
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qxhost;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Scene scene;
    LwsDocument document;
    LwsError error;
    if (!ReadLwsText(text, "fuzz.lws", scene, document, error)) {
        if (error.problem.empty() || error.line < 0) std::abort();
        return 0;
    }
    if (FormatLws(scene, document) != text) std::abort();
    if (FormatLwsComparingEveryLine(scene, document) != text) std::abort();

    // One item changed among unchanged ones: the save looks only at the
    // items marked as changed, and must still find this one.
    if (scene.ItemCount() != 0) {
        Item* last = scene.FindItem(scene.ItemsInOrder().back()->Id());
        last->ChannelAt(4)->envelope.CreateKey(0.75, -1);
        last->pivotPosition[0] += 1;
        if (FormatLws(scene, document) != FormatLwsComparingEveryLine(scene, document)) {
            std::fprintf(stderr, "the save of one changed item differs from the save comparing every line\n");
            std::abort();
        }
    }

    // Key every item, link items to one another, drop the first object and
    // the last light, add one of each kind, change the scene values; then
    // the saved text must read again as the same scene.
    SceneItemId previous = 0;
    for (const Item* item : scene.ItemsInOrder()) {
        Item* editable = scene.FindItem(item->Id());
        editable->ChannelAt(0)->envelope.CreateKey(0.5, 2);
        editable->ChannelAt(7)->envelope.CreateKey(1, 3);
        editable->pivotPosition[1] += 1;
        editable->pivotRotationDegrees[2] -= 10;
        editable->controllers[1][0] ^= 1;
        editable->lockedChannels ^= 1;
        editable->EditMotionHandlers().push_back({"Fuzz", false});
        (void)editable->ChannelAt(0)->Evaluate(-3.25);
        if (previous != 0 && editable->Kind() != ItemKind::Bone) {
            if (editable->Id() % 2 == 0) (void)scene.SetParent(editable->Id(), previous);
            else (void)scene.SetTarget(editable->Id(), previous);
        }
        previous = editable->Id();
    }
    // The same items with new values: trusting the values as loaded must
    // not hide a change.
    if (FormatLws(scene, document) != FormatLwsComparingEveryLine(scene, document)) {
        std::fprintf(stderr, "the save differs from the save comparing every line\n");
        std::abort();
    }
    if (SceneItemId first = scene.FirstItem(ItemKind::Object)) scene.DeleteItem(first);
    SceneItemId lastLight = 0;
    for (SceneItemId id = scene.FirstItem(ItemKind::Light); id != 0; id = scene.NextItem(id)) lastLight = id;
    if (lastLight != 0) scene.DeleteItem(lastLight);
    Item* object = scene.AddItem(ItemKind::Object, "added");
    scene.AddItem(ItemKind::Light, "light");
    scene.AddItem(ItemKind::Camera, "camera");
    if (object != nullptr) scene.AddItem(ItemKind::Bone, "bone", object->Id());
    scene.framesPerSecond = 25;
    scene.currentTime = 0.5;
    scene.previewLast += 1;
    scene.renderFirst = 0;
    if (!scene.views.empty()) scene.views[0].type ^= 1;
    if (scene.views.size() < static_cast<std::size_t>(MaxViewCount)) scene.views.push_back(View{});

    const std::string saved = FormatLws(scene, document);
    Scene again;
    LwsDocument againDocument;
    if (!ReadLwsText(saved, "saved.lws", again, againDocument, error)) {
        std::fprintf(stderr, "the saved scene does not read: %s\n", error.Text().c_str());
        std::abort();
    }
    const Shape before = ShapeOf(scene), after = ShapeOf(again);
    if (after.items != before.items || after.parented != before.parented || after.targeted != before.targeted ||
        after.keys != before.keys || again.views.size() != scene.views.size()) {
        std::fprintf(stderr, "the saved scene reads back different: items %zu/%zu, parented %zu/%zu, "
                             "targeted %zu/%zu, keys %zu/%zu, views %zu/%zu\n",
                     before.items, after.items, before.parented, after.parented, before.targeted,
                     after.targeted, before.keys, after.keys, scene.views.size(), again.views.size());
        std::abort();
    }
    return 0;
}
