// The Key line of an envelope block: `Key value time span p1 ... p6`, nine
// numbers. Private to qxhost/lws.
#pragma once

#include <string>
#include <string_view>

#include "qxhost/scene/Key.h"

namespace qxhost::lws {

inline constexpr int KeyFieldCount = 9;

// Field `index` (0-8, in line order) of a key; the span type as a double.
double KeyField(const Key& key, int index);

// Parses the nine field words (the words after `Key`) into `key`. Returns
// the index of the first field that is not a number, or -1. The span type
// is read as a number and kept in `span` for the caller to check.
int ParseKeyFields(const std::string_view* words, Key& key, double& span);

// Same fields (NaN equal to NaN).
bool SameNumber(double a, double b);
bool SameKeyFields(const Key& a, const Key& b);

// A whole Key line in the host's form, after `indent`.
std::string KeyLine(std::string_view indent, const Key& key);

// The text of field `index` of `key` in the host's form.
std::string KeyFieldText(const Key& key, int index);

}  // namespace qxhost::lws
