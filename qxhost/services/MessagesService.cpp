// "Info Messages 2": the host's message boxes become log lines.
#include "qxhost/state/Guarded.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

// Shared body of the three entries; name is the one misuse is logged under. A text is required,
// while second is passed on as it comes, null included.
void Show(MessageKind kind, const char* name, const char* text, const char* second) {
    ServiceEntry entry(name);
    if (entry.Given(text, "text")) entry.host()->MessageShown(kind, text, second);
}

void Info(const char* text, const char* second) { Show(MessageKind::Info, "messages.info", text, second); }
void Error(const char* text, const char* second) { Show(MessageKind::Error, "messages.error", text, second); }
void Warning(const char* text, const char* second) { Show(MessageKind::Warning, "messages.warning", text, second); }

// The initialisers follow the record's member order. The three entries share one signature, so a
// swap would compile and log the wrong severity.
const InfoMessages record = {Guard<Info>, Guard<Error>, Guard<Warning>};

}  // namespace

const InfoMessages* MessagesRecord() { return &record; }

}  // namespace qxhost
