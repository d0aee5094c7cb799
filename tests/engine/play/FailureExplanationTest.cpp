/*
 * Pins down the wording shown when playback fails, and the technical line that goes with it.
 * Errors are passed as exception pointers, so the sentence depends on the type thrown and, for
 * some types, on a code or message inside it. Messages from elsewhere are trimmed and have secret
 * query values replaced before they appear. The later tests cover the summary of rejected releases
 * and the errors of the play pipeline as a whole, which build their sentences from counts.
 */
#include <exception>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/http/HttpError.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/FailureExplanation.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "engine/play/TorrentSourceError.hpp"
#include "torrent/TorrentError.hpp"

namespace pellora::engine {
namespace {

// E is deduced from the argument, so the exception pointer holds the concrete class and not a
// sliced base.
template <class E>
std::string explain(E error) {
    return failureExplanation(std::make_exception_ptr(std::move(error)));
}

// Local to this test, so the code under test cannot catch it by its own type, only through a base.
// At run time its class name and message are what set it apart from a plain runtime_error.
class LinkResolveProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(FailureExplanation, GivesOneSentencePerKindOfFailure) {
    using torrent::TorrentError;
    using Code = TorrentError::Code;
    // An AttemptFailure already carries a finished sentence, which is passed on unchanged.
    EXPECT_EQ(explain(AttemptFailure("The release has no download link.")), "The release has no download link.");
    EXPECT_EQ(explain(PlayPipelineError::noIndexers()), "Add an indexer in Settings so Pellora has somewhere to look.");
    EXPECT_EQ(explain(TorrentSourceError::httpStatus(404)),
              "The indexer's download link failed (HTTP 404). Try another release.");
    // A message of nothing but white space counts as no detail, so the parentheses are left out as
    // well.
    EXPECT_EQ(explain(TorrentError::libtorrent("  \n ")),
              "The download engine reported a problem. Try another release.");
    // The outer spaces are trimmed and only the value of the passkey is replaced; the rest of the
    // address stays readable.
    EXPECT_EQ(explain(TorrentError::libtorrent(" tracker said no: http://t.example/a?passkey=s3cret ")),
              "The download engine reported a problem (tracker said no: http://t.example/a?passkey=REDACTED). Try "
              "another release.");
    EXPECT_EQ(explain(TorrentError(Code::notFound)),
              "The download disappeared before it could start. Try another release.");
    EXPECT_EQ(explain(TorrentError(Code::sessionClosed)),
              "The download engine had already closed, so this release couldn't start. Try playing again.");
    EXPECT_EQ(explain(core::StreamServerError::notRunning()),
              "The local streaming server isn't running. Try playing again.");
    // As with the engine's messages, a blank reason drops the parentheses, while a real one is
    // quoted.
    EXPECT_EQ(explain(core::StreamServerError::failedToStart(" ")),
              "Couldn't start the local streaming server. Try playing again.");
    EXPECT_EQ(explain(core::StreamServerError::failedToStart("no port")),
              "Couldn't start the local streaming server (no port). Try playing again.");
    // Cancelling is reported plainly, with no advice to try another release.
    EXPECT_EQ(explain(base::HttpError(base::HttpErrorCode::cancelled)), "The download was cancelled.");
    EXPECT_EQ(explain(base::HttpError(base::HttpErrorCode::timedOut)),
              "The indexer's download link took too long to answer. Try another release.");
    // This code has no sentence of its own, so its name is put into the general one.
    EXPECT_EQ(explain(base::HttpError(base::HttpErrorCode::badServerResponse)),
              "The indexer's download link gave an unexpected answer (error badServerResponse). Try another release.");
    // A timeout outside HTTP is explained as nobody sharing the release, unlike the HTTP timeout
    // above, which blames the link.
    EXPECT_EQ(explain(TimeoutError()), "Couldn't find anyone sharing this release. Try another version.");
    EXPECT_EQ(explain(LinkResolveProblem("bad link")),
              "Couldn't get the download link for this release (bad link). Try another release.");
    // The replacement ends at the ampersand, so x=1 survives.
    EXPECT_EQ(explain(std::runtime_error("apikey=abc&x=1")),
              "The download engine could not start this release (apikey=REDACTED&x=1). Try another release.");
    // With no message to quote, the class name is used, without its std:: prefix.
    EXPECT_EQ(explain(std::runtime_error("")),
              "The download engine could not start this release (runtime_error). Try another release.");
}

// The id is written in capitals here and expected in lower case in the detail. No link is set, so
// each case below adds the kind it needs.
core::IndexerRelease releaseWith(std::string indexerName) {
    core::IndexerRelease release;
    release.indexerID = *base::Uuid::parse("0F0E0D0C-0B0A-4908-8706-050403020100");
    release.indexerName = std::move(indexerName);
    release.guid = "g1";
    return release;
}

TEST(FailureExplanation, TechnicalDetailNamesTheErrorReleaseIndexerAndLinkKind) {
    core::IndexerRelease release = releaseWith("  Fixture ");
    // Only the scheme of the link reaches the detail, in lower case, so the key in the query
    // cannot appear there. The spaces around the indexer's name are trimmed too.
    release.downloadURL = base::Url::parse("HTTPS://indexer.example/dl?apikey=k3y");
    // For an HttpError the detail holds just the code; its message, with the key in it, is left
    // out altogether.
    const auto http = std::make_exception_ptr(base::HttpError(base::HttpErrorCode::timedOut, "apikey=k3y"));
    EXPECT_EQ(
        failureTechnicalDetail(http, release),
        "HttpError(timedOut) | release: 0f0e0d0c-0b0a-4908-8706-050403020100:g1 | indexer: Fixture | link: https");

    // A fresh release drops the download link set above, leaving the magnet as the only link. The
    // empty indexer name is shown as "unknown".
    release = releaseWith("");
    release.magnetURL = base::Url::parse("magnet:?xt=urn:btih:abc");
    // Other errors do show their message, so here the token's value has to be replaced.
    const auto other = std::make_exception_ptr(std::runtime_error("see ?token=t0k"));
    EXPECT_EQ(failureTechnicalDetail(other, release),
              "runtime_error: see ?token=REDACTED | release: 0f0e0d0c-0b0a-4908-8706-050403020100:g1 | indexer: "
              "unknown | link: magnet");

    release = releaseWith("X");
    EXPECT_TRUE(failureTechnicalDetail(other, release).ends_with("| link: none"));
    // A relative address is a link without a scheme, reported as "unknown" to keep it apart from a
    // release with no link at all.
    release.downloadURL = base::Url::parse("indexer/relative.torrent");
    EXPECT_TRUE(failureTechnicalDetail(other, release).ends_with("| link: unknown"));
}

TEST(FailureExplanation, SummarisesRejectionsLargestFirstThenByCode) {
    EXPECT_EQ(rejectionSummary({}), "nothing matched");
    // Two reasons tie at 2, and the code breaks the tie: tooFewSeeders sorts before wrongTitle.
    // Sorting by the displayed words would put "different title" first.
    EXPECT_EQ(rejectionSummary({{"tooFewSeeders", 2}, {"wrongTitle", 2}, {"sample", 1}}),
              "2 too few seeders, 2 different title, 1 samples");
    EXPECT_EQ(rejectionSummary({{"delayed", 1}, {"packNotWanted", 3}}), "3 season packs, 1 delayed");
}

TEST(PlayPipelineError, SentencesCountAndAgree) {
    // Both counts are 3, meaning that every indexer asked failed, so the sentence points to the
    // indexers and not to the title.
    EXPECT_EQ(PlayPipelineError::noResults(3, 3).plainLanguage(),
              "Your indexers didn't answer. Check them in Settings and try again.");
    // One answer out of three is enough to say that nothing was found. With 0 and 0 the counts are
    // equal as well, but that must not read as all indexers failing.
    for (const auto& error : {PlayPipelineError::noResults(3, 2), PlayPipelineError::noResults(0, 0)}) {
        EXPECT_EQ(error.plainLanguage(),
                  "Couldn't find anything to play. Your indexers returned no releases for this title.");
    }
    using Sought = PlayPipelineError::Sought;
    EXPECT_EQ(PlayPipelineError::nothingSuitable(1, "1 samples", Sought::episode).plainLanguage(),
              "Found 1 release, but none matched this episode (1 samples). Try adjusting the quality profile or "
              "picking a release from search.");
    EXPECT_EQ(PlayPipelineError::nothingSuitable(2, "", Sought::episode).plainLanguage(),
              "Found 2 releases, but none matched this episode (). Try adjusting the quality profile or picking a "
              "release from search.");
    // A film is named as a film.
    EXPECT_EQ(PlayPipelineError::nothingSuitable(1, "1 too small", Sought::movie).plainLanguage(),
              "Found 1 release, but none matched this movie (1 too small). Try adjusting the quality profile or "
              "picking a release from search.");
    // Count and summary are the same on both sides, so only the kind of title sought can make them
    // differ.
    EXPECT_NE(PlayPipelineError::nothingSuitable(1, "", Sought::movie),
              PlayPipelineError::nothingSuitable(1, "", Sought::episode));
    // Empty advice is replaced by a default closing sentence; the next case shows given advice
    // taking its place. The noun follows the count: 1 release, 4 releases.
    EXPECT_EQ(PlayPipelineError::allAttemptsFailed(1, "").plainLanguage(),
              "Tried 1 release but none of them could be played right now. Try again later or choose another quality.");
    EXPECT_EQ(PlayPipelineError::allAttemptsFailed(4, "Try this.").plainLanguage(),
              "Tried 4 releases but none of them could be played right now. Try this.");
    EXPECT_EQ(PlayPipelineError::noResults(1, 0), PlayPipelineError::noResults(1, 0));
    // Equality looks at the numbers inside, not just at the kind of error: one failed indexer more
    // makes a different error.
    EXPECT_FALSE(PlayPipelineError::noResults(1, 0) == PlayPipelineError::noResults(1, 1));
}

}  // namespace
}  // namespace pellora::engine
