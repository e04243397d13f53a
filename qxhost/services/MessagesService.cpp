// "Info Messages 2": the host's message boxes become log lines.
#include "qxhost/Host.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

void Show(MessageKind kind, const char* entry, const char* text, const char* second) {
    Host* host = Host::Active();
    if (!host) return;
    if (!text) {
        host->Log().Misuse(entry, "null text");
        return;
    }
    host->Log().Message(kind, text, second);
}

void Info(const char* text, const char* second) { Show(MessageKind::Info, "messages.info", text, second); }
void Error(const char* text, const char* second) { Show(MessageKind::Error, "messages.error", text, second); }
void Warning(const char* text, const char* second) { Show(MessageKind::Warning, "messages.warning", text, second); }

const InfoMessages record = {Info, Error, Warning};

}  // namespace

const InfoMessages* MessagesRecord() { return &record; }

}  // namespace qxhost
