#pragma once
// JSON forms of the release vocabulary, the parsed release and the size definition, for base's strict
// JSON reader and writer (found by argument-dependent lookup). Vocabulary values are their raw values;
// reading accepts exactly those and fails with the key path of anything else.

#include <string>

#include "base/Json.hpp"
#include "base/RawValue.hpp"
#include "core/release/ParsedRelease.hpp"
#include "core/release/QualityTier.hpp"
#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

template <base::TextRawValued E>
void readJson(const base::JsonReader& in, E& out) {
    const std::string text = in.readString();
    const auto value = base::fromRawValue<E>(text);
    if (!value) in.fail("is not a known value (\"" + text + "\")");
    out = *value;
}

template <base::TextRawValued E>
void writeJson(base::JsonWriter& out, const E& value) {
    out.writeString(base::rawValue(value));
}

void readJson(const base::JsonReader& in, Resolution& out);
void writeJson(base::JsonWriter& out, const Resolution& value);
void readJson(const base::JsonReader& in, AirDate& out);
void writeJson(base::JsonWriter& out, const AirDate& value);
void readJson(const base::JsonReader& in, ReleaseFlags& out);
void writeJson(base::JsonWriter& out, const ReleaseFlags& value);
void readJson(const base::JsonReader& in, ParsedRelease& out);
void writeJson(base::JsonWriter& out, const ParsedRelease& value);
// Appends exactly the text toJsonText(value) gives, without building a document on the way: the
// writer of bulk output, one release after another.
void appendJsonText(std::string& out, const ParsedRelease& value);
void readJson(const base::JsonReader& in, QualityDefinition& out);
void writeJson(base::JsonWriter& out, const QualityDefinition& value);

}  // namespace pellora::core
