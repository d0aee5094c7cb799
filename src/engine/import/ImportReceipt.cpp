/*
 * Turns the undo state of an import into JSON text and back. Writing nests each replaced file's
 * row and episode ids under one list and puts the trashed files in a second; decoding walks the
 * same structure and rebuilds the values. The two directions share key names by convention alone,
 * so a change to one needs the same change in the other. The list of trashed files can also be
 * written as a text of its own, through the same helper.
 */
#include "engine/import/ImportReceipt.hpp"

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "base/UuidJson.hpp"

namespace pellora::engine {

namespace {

void writeDate(base::JsonWriter out, base::Date date) { out.writeDouble(base::referenceSeconds(date)); }

base::Date readDate(const base::JsonReader& in) {
    const auto date = base::dateFromReferenceSeconds(in.readDouble());
    // A number that cannot be turned into a date is reported as a JSON error at this place in the
    // text. The call has to throw, because the value is dereferenced right after it.
    if (!date) in.fail("is not a date");
    return *date;
}

// Keys and types here must match what readRecord expects. A field added to the media file but not
// to both functions would be lost when the row is restored from this text.
void writeRecord(base::JsonWriter out, const core::MediaFile& file) {
    out.beginObject();
    out.member("id", file.id.upperText());
    out.member("titleId", file.titleId.upperText());
    out.member("path", file.path);
    out.member("size", file.size);
    out.optionalMember("qualityName", file.qualityName);
    out.optionalMember("resolution", file.resolution);
    out.optionalMember("source", file.source);
    out.optionalMember("videoCodec", file.videoCodec);
    out.optionalMember("audioCodec", file.audioCodec);
    out.optionalMember("releaseGroup", file.releaseGroup);
    out.optionalMember("customFormatScore", file.customFormatScore);
    // Left out when the file was never probed; the reader takes a missing key as no value.
    if (file.mediaInfo) out.member("mediaInfo", *file.mediaInfo);
    writeDate(out.member("importedAt"), file.importedAt);
    writeDate(out.member("createdAt"), file.createdAt);
    writeDate(out.member("updatedAt"), file.updatedAt);
}

base::Uuid readUuid(const base::JsonReader& in) {
    const auto id = base::Uuid::parse(in.readString());
    if (!id) in.fail("is not a UUID");
    return *id;
}

// Id, title, path, size and the three dates must be present, and their absence fails the whole
// decoding. The other fields may be missing and then stay unset, which mirrors how they are
// written.
core::MediaFile readRecord(const base::JsonReader& in) {
    core::MediaFile file;
    file.id = readUuid(in.member("id"));
    file.titleId = readUuid(in.member("titleId"));
    file.path = in.required<std::string>("path");
    file.size = in.required<std::int64_t>("size");
    file.qualityName = in.optional<std::string>("qualityName");
    file.resolution = in.optional<std::int64_t>("resolution");
    file.source = in.optional<std::string>("source");
    file.videoCodec = in.optional<std::string>("videoCodec");
    file.audioCodec = in.optional<std::string>("audioCodec");
    file.releaseGroup = in.optional<std::string>("releaseGroup");
    file.customFormatScore = in.optional<std::int64_t>("customFormatScore");
    file.mediaInfo = in.optional<core::MediaInfo>("mediaInfo");
    file.importedAt = readDate(in.member("importedAt"));
    file.createdAt = readDate(in.member("createdAt"));
    file.updatedAt = readDate(in.member("updatedAt"));
    return file;
}

// Writes into whatever place the writer stands at, so the same array serves as a member of the
// previous state and as the root of a separate text. The order of the files is kept.
void writeTrashed(base::JsonWriter out, const std::vector<core::TrashedFile>& trashed) {
    out.beginArray();
    for (const core::TrashedFile& file : trashed) out.append().write(file);
}

}  // namespace

std::string previousStateJSON(const PreviousState& state) {
    base::JsonDocument document;
    base::JsonWriter out = document.writer();
    out.beginObject();
    base::JsonWriter files = out.member("files");
    files.beginArray();
    // One replaced file with two episodes becomes an entry with a "record" object and an
    // "episodeIDs" array of two texts. A movie's file has no episodes and gets an empty array,
    // which the reader requires to be there.
    for (const PreviousFile& file : state.files) {
        base::JsonWriter entry = files.append();
        entry.beginObject();
        writeRecord(entry.member("record"), file.record);
        base::JsonWriter ids = entry.member("episodeIDs");
        ids.beginArray();
        for (const base::Uuid& id : file.episodeIDs) ids.append().writeString(id.upperText());
    }
    writeTrashed(out.member("trashed"), state.trashed);
    return document.text();
}

PreviousState decodePreviousState(std::string_view text) {
    const base::JsonDocument document = base::JsonDocument::parse(text);
    const base::JsonReader in = document.reader();
    // Checked first, so that a text holding an array or a bare number is refused for its shape
    // before any member is looked up.
    if (!in.isObject()) in.fail("is not an object");
    PreviousState state;
    // Entries are appended in the order of the text, so decoding a written state gives the files
    // and their episode ids back in their original order.
    for (const base::JsonReader& entry : in.member("files").elements()) {
        PreviousFile file;
        file.record = readRecord(entry.member("record"));
        for (const base::JsonReader& id : entry.member("episodeIDs").elements())
            file.episodeIDs.push_back(readUuid(id));
        state.files.push_back(std::move(file));
    }
    state.trashed = in.required<std::vector<core::TrashedFile>>("trashed");
    return state;
}

// With nothing trashed the result is an empty JSON array, so the text can be parsed in every case.
std::string trashedPathsJSON(const std::vector<core::TrashedFile>& trashed) {
    base::JsonDocument document;
    writeTrashed(document.writer(), trashed);
    return document.text();
}

}  // namespace pellora::engine
