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

    // Key every item, drop the first object, add one of each kind, then the
    // saved text must read again.
    for (const Item* item : scene.ItemsInOrder()) {
        Item* editable = scene.FindItem(item->Id());
        editable->ChannelAt(0)->envelope.CreateKey(0.5, 2);
        editable->ChannelAt(7)->envelope.CreateKey(1, 3);
        editable->pivotPosition[1] += 1;
        editable->controllers[1][0] ^= 1;
        editable->lockedChannels ^= 1;
        editable->motionHandlers.push_back({"Fuzz", false});
        (void)editable->ChannelAt(0)->Evaluate(-3.25);
    }
    if (SceneItemId first = scene.FirstItem(ItemKind::Object)) {
        scene.DeleteItem(first);
    }
    Item* object = scene.AddItem(ItemKind::Object, "added");
    scene.AddItem(ItemKind::Light, "light");
    scene.AddItem(ItemKind::Camera, "camera");
    if (object != nullptr) scene.AddItem(ItemKind::Bone, "bone", object->Id());
    scene.framesPerSecond = 25;
    if (!scene.views.empty()) scene.views[0].type ^= 1;
    const std::string saved = FormatLws(scene, document);
    Scene again;
    LwsDocument againDocument;
    if (!ReadLwsText(saved, "saved.lws", again, againDocument, error)) {
        std::fprintf(stderr, "the saved scene does not read: %s\n", error.Text().c_str());
        std::abort();
    }
    if (again.ItemCount() != scene.ItemCount()) std::abort();
    return 0;
}
