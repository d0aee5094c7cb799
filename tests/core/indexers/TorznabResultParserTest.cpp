/*
 * Runs literal XML and stored fixture feeds through the Torznab parser and compares the releases,
 * counts and errors that come out. Good input returns a feed whose fields are compared one by one,
 * while bad input is expected to throw, and indexerErrorOf hands the caught error back for
 * comparison. Two last tests cover the date reader by itself, first against a table of texts and
 * then against the pattern formatter it has to agree with. The tests share only constants and
 * small helpers, so they can run in any order.
 */
#include "core/indexers/TorznabResultParser.hpp"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/async/Cancellation.hpp"
#include "core/indexers/IndexerTestSupport.hpp"
#include "core/indexers/TorznabDateParser.hpp"

namespace pellora::core {
namespace {

using test::indexerErrorOf;
using test::indexerFixture;
using Kind = IndexerError::Kind;

// Dereferenced while the program starts, before a test runs, so the text has to stay a valid UUID.
// Upper or lower case does not matter to the tests, which compare the parsed value.
const base::Uuid kTorznabIndexer = *base::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
// Forty hex digits, the length of a version 1 info hash. The fixtures spell the same hash in other
// ways, so expectations compare InfoHash values rather than texts.
constexpr const char* kTorznabHash = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";

// Leaves out the stop flag, so these reads cannot be cancelled. Errors pass straight through to
// the caller, which is what lets indexerErrorOf wrap a call to it.
TorznabParsedFeed parse(const std::string& body) {
    return TorznabResultParser::parse(body, kTorznabIndexer, "Jackett");
}

// Builds on sys_days, which counts from midnight UTC, so expected dates do not depend on the time
// zone of the machine running the tests.
base::Date utc(int y, unsigned m, unsigned d, int h, int min, int s, int ms = 0) {
    return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
           std::chrono::hours{h} + std::chrono::minutes{min} + std::chrono::seconds{s} + std::chrono::milliseconds{ms};
}

TEST(TorznabResultParser, ReadsAnRssFeed) {
    const auto feed = parse(indexerFixture("feed-rss.xml"));
    EXPECT_FALSE(feed.isPartial);
    EXPECT_EQ(feed.total, 250);
    EXPECT_EQ(feed.offset, 100);
    EXPECT_EQ(feed.skippedItems, 2);  // no title; only an FTP link and no hash
    // An assertion that ends the test, because the lines below index releases 0 to 2 and would
    // read past the end of a shorter list.
    ASSERT_EQ(feed.releases.size(), 3u);

    const auto& first = feed.releases[0];
    EXPECT_EQ(first.indexerID, kTorznabIndexer);
    EXPECT_EQ(first.indexerName, "Jackett");
    EXPECT_EQ(first.guid, "https://tracker.test/details/1");
    EXPECT_EQ(first.downloadURL->toString(), "https://tracker.test/dl/1.torrent?passkey=abc");
    // The upper-case C12F shows that the magnet is kept as spelled, while the hash on the next
    // line still equals the one made from the lower-case constant.
    EXPECT_TRUE(first.magnetURL->toString().starts_with("magnet:?xt=urn:btih:C12F"));
    EXPECT_EQ(first.infoHash, base::InfoHash::from(kTorznabHash));
    EXPECT_EQ(first.infoURL->toString(), "https://tracker.test/details/1");
    EXPECT_EQ(first.size, 1500000000);
    EXPECT_EQ(first.seeders, 4);
    EXPECT_EQ(first.peers, 10);
    // The count fits the two lines above: 10 peers less 4 seeders leaves 6, so peers include the
    // seeders.
    EXPECT_EQ(first.leechers, 6);
    EXPECT_EQ(first.files, std::nullopt);                      // not a direct child of the item
    EXPECT_EQ(first.publishDate, utc(2026, 3, 14, 10, 0, 0));  // unreadable attribute, readable pubDate
    // Vector equality also checks order. 5000 comes last although it is the smallest, so sorting
    // the categories would fail here.
    EXPECT_EQ(first.categories, (std::vector<std::int64_t>{5030, 5040, 5000}));
    EXPECT_EQ(first.imdbID, "tt0000123");
    EXPECT_EQ(first.tvdbID, 81189);
    EXPECT_EQ(first.downloadVolumeFactor, 0.0);
    EXPECT_EQ(first.uploadVolumeFactor, 1.0);
    EXPECT_EQ(first.minimumRatio, std::nullopt);

    // This release has an FTP guid and no download address, yet it is kept because it has a hash
    // from which a magnet can be built.
    const auto& built = feed.releases[1];
    EXPECT_EQ(built.title, "Tom & Jerry = Fun+Games");
    EXPECT_EQ(built.guid, "ftp://tracker.test/3");
    EXPECT_EQ(built.downloadURL, std::nullopt);
    EXPECT_EQ(built.infoHash, base::InfoHash::from(kTorznabHash));
    EXPECT_EQ(built.leechers, 0);
    EXPECT_EQ(built.imdbID, std::nullopt);  // an unreadable imdbid hides the imdb attribute
    EXPECT_EQ(built.publishDate, utc(2026, 3, 14, 10, 0, 0));
    // The built magnet keeps the whole title as one "dn" value.
    ASSERT_TRUE(built.magnetURL);
    // The title holds characters with a meaning of their own in a query, so they must be escaped:
    // "&" becomes %26, "=" becomes %3D and "+" becomes %2B. A bare "&" would end the dn value
    // after "Tom ".
    EXPECT_EQ(built.magnetURL->toString(),
              std::string("magnet:?xt=urn:btih:") + kTorznabHash + "&dn=Tom%20%26%20Jerry%20%3D%20Fun%2BGames");
    const auto items = *built.magnetURL->queryItems();
    // Two items are xt and dn. A third would mean that the title had been split.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].value, "Tom & Jerry = Fun+Games");
    // Closes the circle: the hash read back from the built magnet is the hash that it was built
    // from.
    EXPECT_EQ(base::InfoHash::fromMagnet(built.magnetURL->toString()), base::InfoHash::from(kTorznabHash));

    const auto& last = feed.releases[2];
    EXPECT_EQ(last.title, "Guid magnet, second title");
    // The scheme stays in upper case and the hash stays in base32. Its 32 letters carry the same
    // 160 bits as the 40 hex digits: the first five bytes, c12fe1c06b, regrouped in fives give
    // YEX6DQDL.
    EXPECT_EQ(last.magnetURL->toString(), "MAGNET:?xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK");
    EXPECT_EQ(last.infoHash, base::InfoHash::from(kTorznabHash));
    EXPECT_EQ(last.downloadURL->toString(), "https://tracker.test/second");
    EXPECT_EQ(last.size, 2);
    EXPECT_EQ(last.leechers, 50);
    EXPECT_EQ(last.imdbID, std::nullopt);
    // The fraction of a second survives, so a date cut to whole seconds would fail.
    EXPECT_EQ(last.publishDate, utc(2026, 3, 14, 10, 0, 0, 250));
}

TEST(TorznabResultParser, ReadsAtomEntries) {
    const auto feed = parse(indexerFixture("feed-atom.xml"));
    ASSERT_EQ(feed.releases.size(), 1u);
    const auto& entry = feed.releases[0];
    EXPECT_EQ(entry.guid, "Movie.2024.2160p");  // Atom ids and href links are not read
    EXPECT_EQ(entry.downloadURL->toString(), "https://atom.test/movie.torrent");
    EXPECT_EQ(entry.infoHash, base::InfoHash::from(kTorznabHash));
    EXPECT_EQ(entry.size, 4096);
    EXPECT_EQ(entry.publishDate, utc(2026, 3, 14, 10, 0, 0));
}

TEST(TorznabResultParser, AVersion2HashBuildsAMultihashMagnet) {
    // Sixty-four hex digits, the length of a SHA-256 digest, which version 2 torrents use in place
    // of the 40-digit hash.
    const std::string v2 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The two items go opposite ways. The first has only the hash attribute and must gain a
    // magnet; the second has only a magnet and must yield the hash.
    const auto feed = parse(
        "<rss xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel><item><title>Show.S01.1080p</title>"
        "<torznab:attr name=\"infohash\" value=\"" +
        v2 + "\"/></item><item><title>Show.S02.1080p</title><link>magnet:?xt=urn:btmh:1220" + v2 +
        "&amp;dn=x</link></item></channel></rss>");
    ASSERT_EQ(feed.releases.size(), 2u);
    ASSERT_TRUE(feed.releases[0].magnetURL);
    // 1220 is the multihash prefix: 12 names SHA-256 and 20 is the length in hex, 32 bytes. It
    // belongs to the magnet only, so the hashes compared below are without it.
    EXPECT_EQ(feed.releases[0].magnetURL->toString(), "magnet:?xt=urn:btmh:1220" + v2 + "&dn=Show.S01.1080p");
    EXPECT_EQ(feed.releases[0].infoHash, base::InfoHash::from(v2));
    EXPECT_EQ(feed.releases[1].infoHash, base::InfoHash::from(v2));
}

// An indexer proxy's item as it is served: raw brackets in the magnet's name and in the page address.
TEST(TorznabResultParser, AMagnetWithRawBracketsIsKeptWithItsTrackers) {
    // The ampersands are written as &amp; because this text is placed inside XML. The parser sees
    // plain "&" separators once the entities are decoded.
    const std::string magnet = std::string("magnet:?xt=urn:btih:") + kTorznabHash +
                               "&amp;dn=Show.S03E07.720p.HDTV.x264-SVA[ettv]&amp;tr=udp://tracker.test:1337/announce"
                               "&amp;tr=http://tracker.test:6969/announce";
    const auto feed = parse(
        "<rss xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel><item>"
        "<title>Show.S03E07.720p.HDTV.x264-SVA[ettv]</title>"
        "<guid>https://indexer.test/torrent/Show.S03E07.720p.HDTV.x264-SVA[ettv]</guid>"
        "<comments>https://indexer.test/torrent/Show.S03E07.720p.HDTV.x264-SVA[ettv]</comments>"
        "<link>" +
        magnet +
        "</link>"
        "<torznab:attr name=\"magneturl\" value=\"" +
        magnet +
        "\"/>"
        "</item></channel></rss>");
    ASSERT_EQ(feed.releases.size(), 1u);
    const auto& release = feed.releases[0];
    ASSERT_TRUE(release.magnetURL);
    const auto items = *release.magnetURL->queryItems();
    // The four items are xt, dn and two tr values. A magnet rebuilt from hash and title alone
    // would have two and lose its trackers.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].value, "Show.S03E07.720p.HDTV.x264-SVA[ettv]");
    EXPECT_EQ(items[2].value, "udp://tracker.test:1337/announce");
    EXPECT_EQ(items[3].value, "http://tracker.test:6969/announce");
    EXPECT_EQ(release.infoHash, base::InfoHash::from(kTorznabHash));
    ASSERT_TRUE(release.infoURL);
    // In the page address the brackets come back escaped, "[" as %5B and "]" as %5D, so a raw
    // bracket does not cost the release its link.
    EXPECT_EQ(release.infoURL->toString(), "https://indexer.test/torrent/Show.S03E07.720p.HDTV.x264-SVA%5Bettv%5D");
}

TEST(TorznabResultParser, CutOffFeedsArePartial) {
    // The feed breaks off after one item could be read, so that release is returned and the flag
    // tells the caller that more may be missing.
    const auto feed = parse(indexerFixture("feed-cut.xml"));
    EXPECT_TRUE(feed.isPartial);
    EXPECT_EQ(feed.releases.size(), 1u);
    // Here the cut falls before a release is complete. With nothing to hand back the parser throws
    // instead of returning an empty partial feed. The 800 bytes count from the start of the
    // fixture, so a change to its opening can move the cut to another place.
    const auto inFirst = indexerErrorOf([] { parse(indexerFixture("feed-rss.xml").substr(0, 800)); });
    EXPECT_EQ(inFirst.kind(), Kind::malformedResponse);
    EXPECT_TRUE(inFirst.text().starts_with("The search results are not valid XML: ")) << inFirst.text();
}

TEST(TorznabResultParser, HugeAnswersStayLinearAndStopAtTheItemCap) {
    const auto item = [](int n, const std::string& extra) {
        return "<item><title>Show.S01E01." + std::to_string(n) +
               "</title><link>magnet:?xt=urn:btih:" + std::string(kTorznabHash) + "</link>" + extra + "</item>";
    };
    // One item with 200,000 category attributes (repeats included): read in one linear pass.
    std::string categories;
    // Odd numbers repeat the even one before them, giving 0, 0, 2, 2, 4, 4 and so on. The 200,000
    // attributes therefore hold 100,000 different values, and index 1 of the result is 2. The
    // torznab prefix is not declared in this feed, and the attributes are still read.
    for (int i = 0; i < 200000; ++i) {
        categories += "<torznab:attr name=\"category\" value=\"" + std::to_string(i % 2 == 0 ? i : i - 1) + "\"/>";
    }
    const auto wide = parse("<rss><channel>" + item(0, categories) + "</channel></rss>");
    ASSERT_EQ(wide.releases.size(), 1u);
    ASSERT_EQ(wide.releases[0].categories.size(), 100000u);
    EXPECT_EQ(wide.releases[0].categories[1], 2);
    EXPECT_FALSE(wide.isPartial);

    // More items than the cap: the first ones come back as a partial answer.
    std::string feed = "<rss><channel>";
    // Goes 50 items past the cap. Titles are numbered from 0, so the last one kept carries
    // kMaxItems - 1, which proves that the surplus was dropped from the end.
    for (int i = 0; i < TorznabResultParser::kMaxItems + 50; ++i) feed += item(i, {});
    feed += "</channel></rss>";
    const auto capped = parse(feed);
    EXPECT_EQ(static_cast<std::int64_t>(capped.releases.size()), TorznabResultParser::kMaxItems);
    EXPECT_TRUE(capped.isPartial);
    EXPECT_EQ(capped.releases.back().title, "Show.S01E01." + std::to_string(TorznabResultParser::kMaxItems - 1));
}

TEST(TorznabResultParser, ARaisedStopEndsTheReadWithTheCancellation) {
    const std::string feed =
        "<rss><channel><item><title>Show.S01E01</title><link>magnet:?xt=urn:btih:" + std::string(kTorznabHash) +
        "</link></item></channel></rss>";
    std::atomic<bool> stop{false};
    // A flag that is present but not raised changes nothing. This call also proves that the feed
    // itself is good, so the throw below can only come from the flag.
    EXPECT_EQ(TorznabResultParser::parse(feed, kTorznabIndexer, "Jackett", &stop).releases.size(), 1u);
    stop = true;
    try {
        (void)TorznabResultParser::parse(feed, kTorznabIndexer, "Jackett", &stop);
        // ADD_FAILURE records the failure without throwing, so the handler below does not run
        // after it.
        ADD_FAILURE() << "a stopped read returned";
    } catch (const std::exception& error) {
        // The type of the exception is left open; what counts is that isCancellation recognises
        // it, so that a caller can tell a stop from a bad feed.
        EXPECT_TRUE(base::isCancellation(error)) << error.what();
    }
}

TEST(TorznabResultParser, Errors) {
    // Code 100 becomes an authentication failure rather than a plain API error, and the key in the
    // description is replaced before the text reaches the error.
    EXPECT_EQ(indexerErrorOf([] { parse("<error code='100' description='bad apikey=xyz'/>"); }),
              IndexerError::authenticationFailed("bad apikey=REDACTED"));
    // The element name is matched whatever its case, and a code such as 203 is passed on together
    // with its description.
    EXPECT_EQ(indexerErrorOf([] { parse("<ERROR code='203' description='Function not available'/>"); }),
              IndexerError::apiError(203, "Function not available"));
    // Without attributes the code falls back to 900 and the text is empty. The broken markup
    // behind the element does not matter, because the error element decides the outcome first.
    EXPECT_EQ(indexerErrorOf([] { parse("<error/><broken"); }), IndexerError::apiError(900, ""));
    EXPECT_EQ(indexerErrorOf([] { parse("<caps/>"); }),
              IndexerError::malformedResponse("Expected a Torznab RSS feed but received <caps>."));
    // As above, the unexpected root is reported in preference to the XML fault that follows it.
    EXPECT_EQ(indexerErrorOf([] { parse("<caps><unclosed>"); }),
              IndexerError::malformedResponse("Expected a Torznab RSS feed but received <caps>."));
    // An error element counts only as the root. Nested in a channel it is passed over, and the
    // feed is simply empty.
    EXPECT_EQ(parse("<RSS><channel><error code='1'/></channel></RSS>").releases.size(), 0u);
    // The root is judged by its local name, so a feed with an arbitrary prefix is accepted.
    EXPECT_EQ(parse("<x:feed xmlns:x='urn:a'/>").releases.size(), 0u);
    const auto notXML = indexerErrorOf([] { parse("plain words"); });
    EXPECT_TRUE(notXML.text().starts_with("The search results are not valid XML: "));
}

TEST(TorznabResultParser, NestedAndRepeatedElements) {
    // The inner item neither becomes a release nor changes the title of the outer one. The attr
    // element after it still belongs to the outer item, so the parser must keep track of depth and
    // not stop at the first closing item tag.
    const auto feed = parse(
        "<rss><channel><response total='abc' offset='5'/><item><title>A</title><link>https://x/a</link>"
        "<item><title>inner</title></item><attr name='seeders' value='9'/></item></channel></rss>");
    ASSERT_EQ(feed.releases.size(), 1u);
    EXPECT_EQ(feed.releases[0].title, "A");
    EXPECT_EQ(feed.releases[0].seeders, 9);
    // A total that is not a number is left unset without spoiling the offset beside it.
    EXPECT_EQ(feed.total, std::nullopt);
    EXPECT_EQ(feed.offset, 5);
    // A later title replaces an earlier one even when it is empty, so the item is skipped.
    EXPECT_EQ(parse("<rss><item><title>A</title><title/><link>https://x</link></item></rss>").skippedItems, 1);
}

TEST(TorznabResultParser, DoctypesAndEncodings) {
    // An external DTD is never fetched; references it might declare are skipped.
    const auto feed = parse(
        "<?xml version='1.0'?><!DOCTYPE rss SYSTEM 'http://my.netscape.test/rss-0.91.dtd'>"
        "<rss><item><title>A&nbsp;B</title><link>https://x/a</link></item></rss>");
    ASSERT_EQ(feed.releases.size(), 1u);
    EXPECT_EQ(feed.releases[0].title, "AB");
    const auto latin1 = parse(
        "<?xml version='1.0' encoding='ISO-8859-15'?><rss><item><title>\xA4uro</title>"
        "<link>https://x/a</link></item></rss>");
    // Byte A4 is the euro sign in ISO-8859-15 but another sign in ISO-8859-1, so the result, the
    // UTF-8 bytes E2 82 AC, shows that the declared charset was used.
    EXPECT_EQ(latin1.releases.at(0).title, "\xE2\x82\xACuro");
    // Multi-byte charsets other than UTF-8 and UTF-16 are refused rather than misread.
    const auto sjis = indexerErrorOf([] { parse("<?xml version='1.0' encoding='Shift_JIS'?><rss/>"); });
    EXPECT_EQ(sjis.kind(), Kind::malformedResponse);
}

TEST(TorznabDateParser, PatternsInOrder) {
    TorznabDateParser dates;
    // Offsets are taken off to reach UTC: 10:00 at +0200 is 08:00, and 10:00 at -0100 is 11:00. A
    // text without a zone is read as UTC, and white space around it is ignored. One parser reads
    // the rows in turn, so an earlier text must not affect a later one.
    const std::pair<const char*, std::optional<base::Date>> rows[] = {
        {"Sat, 14 Mar 2026 10:00:00 +0000", utc(2026, 3, 14, 10, 0, 0)},
        {"Sat, 14 Mar 2026 10:00:00 GMT", utc(2026, 3, 14, 10, 0, 0)},
        {"Sat, 4 Mar 2026 10:00:00 +0200", utc(2026, 3, 4, 8, 0, 0)},
        {"14 Mar 2026 10:00:00 -0100", utc(2026, 3, 14, 11, 0, 0)},
        {" 2026-03-14 10:00:00\n", utc(2026, 3, 14, 10, 0, 0)},
        {"2026-03-14T10:00:00", utc(2026, 3, 14, 10, 0, 0)},
        {"2026-03-14T10:00:00+01:00", utc(2026, 3, 14, 9, 0, 0)},
        {"2026-03-14T10:00:00.250Z", utc(2026, 3, 14, 10, 0, 0, 250)},
        // Two-digit years, as RFC 822 allows, read the way RFC 2822 says.
        {"Sat, 14 Mar 26 10:00:00 +0000", utc(2026, 3, 14, 10, 0, 0)},
        {"Sun, 14 Mar 49 10:00:00 GMT", utc(2049, 3, 14, 10, 0, 0)},
        {"Tue, 14 Mar 50 10:00:00 +0000", utc(1950, 3, 14, 10, 0, 0)},
        {"14 Mar 99 10:00:00 +0000", utc(1999, 3, 14, 10, 0, 0)},
        {"Sat, 14 Mar 2026 10:00:00 +0000 ", utc(2026, 3, 14, 10, 0, 0)},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(dates.date(text), expected) << text;
}

// The common RFC 822 form is read without the pattern formatter; every result must be the
// formatter's own, for dates in range and for texts the formatter refuses or reads otherwise.
TEST(TorznabDateParser, TheCommonFormReadsAsTheFirstPatternDoes) {
    TorznabDateParser dates;
    const base::DatePattern first("EEE, dd MMM yyyy HH:mm:ss Z");
    // Ordered from Sunday because c_encoding counts Sunday as 0. Adding 1 modulo 7 names the
    // following day, so Saturday (6) wraps to "Sun" and the text contradicts its own date.
    const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* zones[] = {"+0000", "-0100", "+0530", "-2359", "+2359"};
    std::vector<std::string> texts;
    // Steps of seven days from 25 December 1999 reach March 2008, crossing three leap days. As 7
    // and 5 share no factor, d % 5 runs through all five zones.
    for (int d = 0; d < 3000; d += 7) {
        const std::chrono::sys_days day =
            std::chrono::sys_days{std::chrono::year{1999} / 12 / 25} + std::chrono::days{d};
        const std::string text = first.format(base::Date{day} + std::chrono::seconds{d * 97 % 86400});
        // The first 26 characters end just after the time, as in "Sat, 25 Dec 1999 00:00:00 ", so
        // the formatter's own zone is swapped for one from the list.
        texts.push_back(text.substr(0, 26) + zones[d % 5]);
        // The same date named with another weekday.
        texts.push_back(weekdays[(std::chrono::weekday{day}.c_encoding() + 1) % 7] + text.substr(3));
    }
    // Edge cases such as a leap day in a common year, hour 24, second 60, day 0, odd letter case,
    // offsets out of range and a letter O among the digits. No result is written down, as the
    // formatter decides what is right.
    for (const char* text :
         {"Sun, 29 Feb 2026 10:00:00 +0000", "Sat, 29 Feb 2020 10:00:00 +0000", "Sat, 14 Mar 2026 24:00:00 +0000",
          "Sat, 14 Mar 2026 10:60:00 +0000", "Sat, 14 Mar 2026 10:00:60 +0000", "sat, 14 mar 2026 10:00:00 +0000",
          "Sat, 14 MAR 2026 10:00:00 +0000", "Sat, 00 Mar 2026 10:00:00 +0000", "Sat, 14 Mar 2026 10:00:00 +2400",
          "Sat, 14 Mar 2026 10:00:00 +0060", "Sat, 14 Mar 2026 10:00:00 0000 ", "Sat, 14 Mar 2026 1O:00:00 +0000"}) {
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        const std::optional<base::Date> read = dates.date(text);
        const std::optional<base::Date> formatter = first.parse(text);
        // The parser also knows later patterns, so a text that the first one refuses but another
        // reads would be reported here. Texts added above must not fit one of the other forms.
        if (formatter) {
            EXPECT_EQ(read, formatter) << text;
        } else if (read) {
            ADD_FAILURE() << text << " reads although the first pattern refuses it";
        }
    }
}

}  // namespace
}  // namespace pellora::core
