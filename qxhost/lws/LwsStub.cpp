// Placeholder until the reader and writer land.
#include "qxhost/lws/LwsDocument.h"
#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"

namespace qxhost {

// Completes the type that LwsDocument only points to, so that Version can read the field below.
struct LwsSource {
    int version = 5;
};

LwsDocument::LwsDocument() = default;
LwsDocument::LwsDocument(std::shared_ptr<const LwsSource> source) : source_(std::move(source)) {}
// A document with no source gives 5, the same number a default LwsSource holds.
int LwsDocument::Version() const { return source_ ? source_->version : 5; }

// Returns before using the scene or the document, so both stay as the caller passed them.
bool ReadLwsText(std::string_view, const std::string& fileName, Scene&, LwsDocument&, LwsError& error) {
    error = {fileName, 0, "scene files cannot be read yet"};
    return false;
}

bool ReadLwsFile(const std::string& path, Scene& scene, LwsDocument& document, LwsError& error) {
    return ReadLwsText({}, path, scene, document, error);
}

std::string FormatLws(const Scene&, const LwsDocument&) { return {}; }

bool WriteLwsFile(const std::string& path, const Scene&, const LwsDocument&, LwsError& error) {
    error = {path, 0, "scene files cannot be written yet"};
    return false;
}

}  // namespace qxhost
