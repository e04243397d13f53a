// A scene file as read: its text and where the model's values came from,
// so that a save can give back every line the model does not own as it
// was, and rewrite only what changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qxhost {

struct LwsSource;  // the reader's index of the text; private to qxhost/lws

// Cheap to copy (the index is shared and immutable). An empty document
// (the default) stands for a scene that no file was read for.
class LwsDocument {
public:
    LwsDocument();
    explicit LwsDocument(std::shared_ptr<const LwsSource> source);

    bool Empty() const { return source_ == nullptr; }
    // The file's format version (3-5); 5 for an empty document.
    int Version() const;
    const LwsSource* Source() const { return source_.get(); }

private:
    std::shared_ptr<const LwsSource> source_;
};

}  // namespace qxhost
