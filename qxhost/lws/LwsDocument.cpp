/*
 * Shares ownership of a read-only parsed source and reports its version, or 5 without one.
 */
#include "qxhost/lws/LwsDocument.h"

#include <utility>

#include "qxhost/lws/LwsSource.h"

namespace qxhost {

LwsDocument::LwsDocument() = default;
LwsDocument::LwsDocument(std::shared_ptr<const LwsSource> source) : source_(std::move(source)) {}
int LwsDocument::Version() const { return source_ ? source_->version : 5; }

}  // namespace qxhost
