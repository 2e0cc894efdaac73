// Widget state records: the JSON object one widget saves and restores
// (WidgetStateJson), the two functions through which windows and containers
// save and apply a child, and the text clean-up that keeps the records
// writable. Relies on GLChildWindow and the JSON library.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

class GLChildWindow;

// One widget's saved state: "id", "type", "state_version", then the parts its
// StateFlags select. A stateless widget's record is null.
using WidgetStateJson = nlohmann::json;

// Null for a null or stateless child; otherwise the child's record, nested
// containers saving their subtrees the same way. Strings in the record are
// valid UTF-8.
WidgetStateJson SaveChildState(const GLChildWindow* child);
// Gives the record to the child's ApplyState; the caller passes a non-null child.
void ApplyChildState(GLChildWindow* child, const WidgetStateJson& state);

// Whether a record value is a signed or unsigned JSON integer (not a floating-point number).
bool IsJsonInteger(const nlohmann::json& value);
// A JSON integer limited to the int32 range.
int32_t JsonToInt32(const nlohmann::json& value);

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string ToValidUtf8(const std::string& text);
// Cleans every string and object key in the value in place, so that writing it never throws.
void MakeJsonTextValid(nlohmann::json& value);
