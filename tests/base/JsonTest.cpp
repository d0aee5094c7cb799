/*
 * Checks reading and writing of typed values as JSON with two sample types, one nested in the
 * other. Each type has a readJson and a writeJson overload, which the templates fromJsonText and
 * toJsonText use, also for elements inside vectors. Failed reads are checked for the key path and
 * for the exact sentence shown to the user. Further tests cover exact integer conversion,
 * malformed or very deep text, and sorted output that reads back as an equal value. The string
 * appender is compared with the ordinary writer.
 */
#include "base/Json.hpp"
#include "base/JsonText.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

// Combines required, optional, narrow integer and list members, so that one type can trigger the
// different read errors.
struct Indexer {
    std::string name;
    std::string baseURL;
    std::optional<std::string> flareSolverrURL;
    std::int32_t priority = 0;
    std::vector<int> categories;
    friend bool operator==(const Indexer&, const Indexer&) = default;
};

// A required member throws when it is missing or null, and the error carries the path down to the
// key.
void readJson(const base::JsonReader& in, Indexer& out) {
    out.name = in.required<std::string>("name");
    out.baseURL = in.required<std::string>("baseURL");
    out.flareSolverrURL = in.optional<std::string>("flareSolverrURL");
    out.priority = in.required<std::int32_t>("priority");
    // A missing list, null and [] all become an empty vector, so they can't be told apart after
    // reading. flareSolverrURL stays optional and does record its absence.
    out.categories = in.optional<std::vector<int>>("categories").value_or(std::vector<int>{});
}

// The order of these calls doesn't show in the output, which is sorted by key.
void writeJson(base::JsonWriter& out, const Indexer& value) {
    out.member("name", value.name);
    out.member("baseURL", value.baseURL);
    // An empty optional leaves the key out altogether; it isn't written as null.
    out.optionalMember("flareSolverrURL", value.flareSolverrURL);
    out.member("priority", value.priority);
    out.member("categories", value.categories);
}

// Holds indexers in a list and weights in a map, which gives error paths with an index, as in
// indexers[2], and with a map key, as in weights.b.
struct Settings {
    std::vector<Indexer> indexers;
    std::map<std::string, double> weights;
    std::optional<bool> enabled;
    std::int64_t count = 0;
    friend bool operator==(const Settings&, const Settings&) = default;
};

void readJson(const base::JsonReader& in, Settings& out) {
    out.indexers = in.required<std::vector<Indexer>>("indexers");
    out.weights = in.required<std::map<std::string, double>>("weights");
    // Stays empty when the key is absent, so "not set" remains distinct from false.
    out.enabled = in.optional<bool>("enabled");
    out.count = in.required<std::int64_t>("count");
}

void writeJson(base::JsonWriter& out, const Settings& value) {
    out.member("indexers", value.indexers);
    out.member("weights", value.weights);
    out.optionalMember("enabled", value.enabled);
    out.member("count", value.count);
}

// The smallest text that reads as an Indexer, used as the valid neighbour of a faulty one.
constexpr const char* kIndexer = R"({"name":"x","baseURL":"http://x","priority":1})";

// Puts the indexer under test at index 2 behind two valid ones, so a path that lost count would be
// noticed. The second argument supplies the remaining members and must hold weights and count
// unless their absence is intended.
std::string settingsWith(const std::string& thirdIndexer, const std::string& rest = R"("weights":{},"count":1)") {
    return std::string(R"({"indexers":[)") + kIndexer + "," + kIndexer + "," + thirdIndexer + "]," + rest + "}";
}

TEST(Json, ErrorsNameTheKeyPath) {
    struct Case {
        std::string text;
        std::string path;
        std::string message;
    };
    // Wrong type, missing, null, fractional and out of range each have their own sentence. 1.5 is
    // a number but not whole, so its message names no type, while "1" is reported as a string.
    // 3000000000 is whole but above 2147483647, the largest 32-bit value. For the 64-bit count,
    // the rows go one past each end of the range.
    const Case cases[] = {
        {settingsWith(R"({"name":"x","baseURL":5,"priority":1})"), "indexers[2].baseURL",
         "The value at indexers[2].baseURL must be a string, not a number."},
        {settingsWith(R"({"name":"x","priority":1})"), "indexers[2].baseURL",
         "The value at indexers[2].baseURL is missing."},
        {settingsWith(R"({"name":"x","baseURL":null,"priority":1})"), "indexers[2].baseURL",
         "The value at indexers[2].baseURL must be a string, not null."},
        {settingsWith(R"({"name":"x","baseURL":"b","priority":1.5})"), "indexers[2].priority",
         "The value at indexers[2].priority must be a whole number."},
        {settingsWith(R"({"name":"x","baseURL":"b","priority":3000000000})"), "indexers[2].priority",
         "The value at indexers[2].priority is out of range."},
        {settingsWith(R"({"name":"x","baseURL":"b","priority":"1"})"), "indexers[2].priority",
         "The value at indexers[2].priority must be a whole number, not a string."},
        {settingsWith(R"({"name":"x","baseURL":"b","priority":1,"categories":[1,"2"]})"), "indexers[2].categories[1]",
         "The value at indexers[2].categories[1] must be a whole number, not a string."},
        {settingsWith(R"({"name":"x","baseURL":"b","priority":1,"flareSolverrURL":false})"),
         "indexers[2].flareSolverrURL", "The value at indexers[2].flareSolverrURL must be a string, not a Boolean."},
        {settingsWith(kIndexer, R"("weights":{"a":1,"b":"2"},"count":1)"), "weights.b",
         "The value at weights.b must be a number, not a string."},
        {settingsWith(kIndexer, R"("weights":{},"count":9223372036854775808)"), "count",
         "The value at count is out of range."},
        {settingsWith(kIndexer, R"("weights":{},"count":-9223372036854775809)"), "count",
         "The value at count is out of range."},
        {settingsWith(kIndexer, R"("weights":{},"count":1e19)"), "count", "The value at count is out of range."},
        {settingsWith(kIndexer, R"("weights":{},"count":1,"enabled":1)"), "enabled",
         "The value at enabled must be a Boolean, not a number."},
        {settingsWith(kIndexer, R"("weights":[],"count":1)"), "weights",
         "The value at weights must be an object, not an array."},
        {R"([])", "", "The value at the top level must be an object, not an array."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            fromJsonText<Settings>(c.text);
            ADD_FAILURE() << "no error";
        } catch (const JsonError& error) {
            // For a fault in the root value the path is empty, and the sentence says "the top
            // level" in its place.
            EXPECT_EQ(error.path(), c.path);
            EXPECT_EQ(error.userMessage(), c.message);
        }
    }
}

TEST(Json, WholeNumbersWrittenAsFloatsAndEdgesOfTheRange) {
    // A whole number may be written with a fraction or an exponent as long as its exact value is
    // whole: 12.50e1 is 125.
    const auto read = [](const std::string& number) { return fromJsonText<std::int64_t>(number); };
    EXPECT_EQ(read("2.0"), 2);
    EXPECT_EQ(read("1e3"), 1000);
    EXPECT_EQ(read("-0"), 0);
    EXPECT_EQ(read("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(read("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(read("-0.5e1"), -5);
    EXPECT_EQ(read("12.50e1"), 125);
    // The exponent 18 moves all 18 fraction digits in front of the point, which gives exactly the
    // smallest 64-bit value. A range check that was one too strict would refuse it.
    EXPECT_EQ(read("-9.223372036854775808e18"), INT64_MIN);
    // Whole, but above the maximum of about 9.22e18.
    EXPECT_THROW(read("9.3e18"), JsonError);
    // Doubles would round these to whole numbers; the text decides.
    EXPECT_THROW(read("12345678901234567.5"), JsonError);
    // A double has about 16 significant digits and would read this as 1.
    EXPECT_THROW(read("1.0000000000000000001"), JsonError);
    // As a double this rounds to exactly INT64_MIN and would seem to fit, although it is one below
    // the range.
    EXPECT_THROW(read("-9223372036854775809"), JsonError);
    EXPECT_THROW(read("0.5"), JsonError);
    // One above the largest 8-bit value; the range is that of the requested type, so -1 fails for
    // an unsigned one.
    EXPECT_THROW(fromJsonText<std::uint8_t>("256"), JsonError);
    EXPECT_THROW(fromJsonText<std::uint32_t>("-1"), JsonError);
    // The reverse is allowed: an integer text is accepted where a double is asked for.
    EXPECT_EQ(fromJsonText<double>("7"), 7.0);
}

TEST(Json, OptionalMembersAreAbsentOrNullButNeverDefaulted) {
    const auto plain = fromJsonText<Indexer>(R"({"name":"n","baseURL":"b","priority":2})");
    EXPECT_EQ(plain.flareSolverrURL, std::nullopt);
    const auto withNull = fromJsonText<Indexer>(R"({"name":"n","baseURL":"b","priority":2,"flareSolverrURL":null})");
    EXPECT_EQ(withNull.flareSolverrURL, std::nullopt);
    const auto present = fromJsonText<Indexer>(R"({"name":"n","baseURL":"b","priority":2,"flareSolverrURL":""})");
    // An empty string counts as present and must not be taken for an absent value.
    EXPECT_EQ(present.flareSolverrURL, "");
}

TEST(Json, TextThatIsNotJson) {
    // The brackets match, so depth is the sole fault. The parser must report it as an ordinary
    // error and not run out of stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 300 nested objects around a 1 are well formed too, which shows that the depth limit covers
    // objects and lies below 300.
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 300; ++i) text += R"({"a":)";
        return text + "1" + std::string(300, '}');
    }();
    // Comments, single quotes, trailing commas and text after the value are refused. 1e400 has
    // valid syntax but exceeds the range of a double, which ends near 1.8e308.
    for (const std::string& text :
         {std::string(), std::string("{"), std::string(R"({"a":1,})"), std::string("// c\n{}"), std::string("{'a':1}"),
          std::string("[1] 2"), std::string("nan"), std::string("1e400"), deep, deepObjects}) {
        try {
            JsonDocument::parse(text);
            // Cut to 40 characters, since the deep array is 200000 characters long.
            ADD_FAILURE() << "parsed: " << text.substr(0, 40);
        } catch (const JsonError& error) {
            // The user sees the same sentence for each of these texts; what went wrong goes into
            // the technical detail.
            EXPECT_EQ(error.userMessage(), "The data isn't valid JSON.");
            EXPECT_FALSE(error.technicalDetail().empty());
        }
    }
}

TEST(Json, WritesCompactSortedTextThatReadsBack) {
    Settings settings;
    // Covers a two-byte UTF-8 character, which is written as it is, quotes, which are escaped, and
    // slashes, which are not.
    settings.indexers.push_back(Indexer{"Zed \xC3\xBC \"q\"", "http://z/", "http://solver:8191/", -3, {2000, 5000}});
    settings.indexers.push_back(Indexer{"a", "b", std::nullopt, 0, {}});
    // Keys are ordered by byte value, so "B" comes before "a" in the expected text.
    settings.weights = {{"b", 0.1}, {"B", 1e300}, {"a", -2.5}};
    settings.count = INT64_MIN;
    const std::string text = toJsonText(settings);
    EXPECT_EQ(text, R"({"count":-9223372036854775808,"indexers":[{"baseURL":"http://z/","categories":[2000,5000],)"
                    R"("flareSolverrURL":"http://solver:8191/","name":"Zed )"
                    "\xC3\xBC"
                    R"( \"q\"","priority":-3},{"baseURL":"b","categories":[],"name":"a","priority":0}],)"
                    R"("weights":{"B":1e+300,"a":-2.5,"b":0.1}})");
    // Needs doubles such as 0.1 to be written with enough digits to read back as the same value.
    EXPECT_EQ(fromJsonText<Settings>(text), settings);
}

TEST(Json, StringsAppendedAsDocumentsWriteThem) {
    using namespace std::string_literals;
    // The s suffix keeps the text after an embedded null. The malformed samples are a lead byte
    // without its continuation, bytes that never occur in UTF-8, an overlong form and an encoded
    // surrogate.
    for (const std::string& value : {""s, "plain"s, "q\"uote\\back/slash"s, "\b\f\n\r\t\x01\x1f\x7f"s, "nul\0inside"s,
                                     "Am\xC3\xA9lie \xE2\x80\x94 \xF0\x9F\x8E\xAC"s, "bad \xC3 lead"s, "\xFF\xFE"s,
                                     "over\xC0\xAFlong"s, "surrogate \xED\xA0\x80"s,
                                     // Past the first eight bytes, and in the last byte of a word.
                                     "a plain run, then a \"quote\""s, "seven77\\ back"s, "fifteen bytes..\n"s,
                                     "The.Show.S01E01.1080p.WEB.h264-GRP \x7f\x1f"s, "long enough, then \xC3 bad"s}) {
        // Starting from a filled string shows that the function appends and doesn't overwrite.
        std::string appended = "prefix";
        appendJsonString(appended, value);
        // toJsonText serves as the reference, so the two ways of writing a string have to agree,
        // also on malformed UTF-8.
        EXPECT_EQ(appended, "prefix" + toJsonText(value)) << value;
    }
}

TEST(Json, RefusesNumbersJsonCannotHold) {
    EXPECT_THROW(toJsonText(std::vector<double>{1.0, std::numeric_limits<double>::quiet_NaN()}), JsonError);
    try {
        toJsonText(std::map<std::string, double>{{"w", INFINITY}});
        ADD_FAILURE();
    } catch (const JsonError& error) {
        // Errors in writing carry a path as well, here the map key of the infinite value.
        EXPECT_EQ(error.path(), "w");
    }
    // 2^63 fits the unsigned type but is one above INT64_MAX, so it is refused and not written.
    EXPECT_THROW(toJsonText(std::uint64_t{1} << 63), JsonError);
}

}  // namespace
}  // namespace pellora::base
