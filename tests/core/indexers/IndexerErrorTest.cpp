/*
 * Checks the error value that indexer calls throw. Factory functions set its kind and, where it
 * has them, a code, a text or a waiting time; the user message, the technical detail and the retry
 * and health flags all follow from these. The tests also cover redaction, which happens while some
 * errors are built and can be repeated later with a list of known secrets.
 */
#include "core/indexers/IndexerError.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using Kind = IndexerError::Kind;

TEST(IndexerError, UserMessagesFollowTheirConditions) {
    // Waiting times are rounded up, so 59.01 becomes 60, and one below a second gets the wording
    // without a number. Codes 201 and 910 have messages of their own; another API error shows its
    // description, or its code when that is empty. The text of a malformed response stays out of
    // the user message.
    const std::pair<IndexerError, std::string> rows[] = {
        {IndexerError::rateLimited(std::nullopt), "The indexer asked Pellora to slow down. Try again in a moment."},
        {IndexerError::rateLimited(0.5), "The indexer asked Pellora to slow down. Try again in a moment."},
        {IndexerError::rateLimited(1), "The indexer asked Pellora to slow down. Try again in about 1 seconds."},
        {IndexerError::rateLimited(59.01), "The indexer asked Pellora to slow down. Try again in about 60 seconds."},
        {IndexerError::httpStatus(403),
         "The indexer refused the connection. It may be blocking automated requests or need a login."},
        {IndexerError::httpStatus(404),
         "Pellora couldn't find an indexer at that address. Check the URL and API path."},
        {IndexerError::httpStatus(418), "The indexer gave an unexpected answer (error 418)."},
        {IndexerError::serverError(503),
         "The indexer is having problems right now (error 503). Try again in a few minutes."},
        {IndexerError::apiError(201, ""), "The indexer didn't understand the search request. "},
        {IndexerError::apiError(910, "whatever"),
         "The indexer's API is switched off. Enable it on the indexer and try again."},
        {IndexerError::apiError(900, ""), "The indexer reported an error (code 900)."},
        {IndexerError::apiError(300, "Busy"), "The indexer reported a problem: Busy"},
        {IndexerError::unsupportedSearch("It doesn't offer TV search."),
         "This indexer can't run that kind of search. It doesn't offer TV search."},
        {IndexerError::malformedResponse("secret detail"),
         "The indexer sent a reply Pellora couldn't read. The address may point to a web page instead of the "
         "Torznab API."},
    };
    for (const auto& [error, message] : rows) EXPECT_EQ(error.userMessage(), message) << error.technicalDetail();
    // A double this large fits no integer type, and converting it directly would be undefined
    // behaviour. The test asks only that some message comes back.
    EXPECT_EQ(IndexerError::rateLimited(1e300).userMessage().empty(), false);
}

TEST(IndexerError, TechnicalDetailsAndFlags) {
    EXPECT_EQ(IndexerError::rateLimited(std::nullopt).technicalDetail(), "rateLimited (retryAfter: none)");
    EXPECT_EQ(IndexerError::rateLimited(30).technicalDetail(), "rateLimited (retryAfter: 30.0)");
    EXPECT_EQ(IndexerError::apiError(203, "No such function").technicalDetail(), "apiError 203: No such function");
    EXPECT_EQ(IndexerError::malformedResponse("x").technicalDetail(), "malformedResponse: x");
    EXPECT_TRUE(IndexerError::timeout().isRetryable());
    EXPECT_TRUE(IndexerError::serverError(500).isRetryable());
    // The kind decides and not the number: 500 can be retried as a server error but not as a plain
    // HTTP status.
    EXPECT_FALSE(IndexerError::httpStatus(500).isRetryable());
    // A search the indexer doesn't offer and a cancelled call say nothing about whether the server
    // works, so they leave its health alone.
    EXPECT_FALSE(IndexerError::unsupportedSearch("x").countsAgainstHealth());
    EXPECT_FALSE(IndexerError::cancelled().countsAgainstHealth());
    EXPECT_TRUE(IndexerError::malformedResponse("x").countsAgainstHealth());
}

TEST(IndexerError, FromAPIErrorRedactsAndClassifies) {
    // Codes 100 to 102 mean a login failure; the next loop tries the neighbours on both sides to
    // fix the limits of that range.
    for (int code : {100, 101, 102}) EXPECT_EQ(IndexerError::fromAPIError(code, "").kind(), Kind::authenticationFailed);
    for (int code : {99, 103}) EXPECT_EQ(IndexerError::fromAPIError(code, "").kind(), Kind::apiError);
    // Parameter names match in any letter case, and a value ends at an ampersand or a space. The
    // empty token value gets the mark too, placed before the space.
    const auto error = IndexerError::fromAPIError(203, "bad url ?ApiKey=abc123&t=search token= x");
    EXPECT_EQ(error.text(), "bad url ?ApiKey=REDACTED&t=search token=REDACTED x");
    EXPECT_EQ(error.code(), 203);
}

TEST(IndexerError, NetworkTextLosesUserInfo) {
    // Everything between the slashes and the @ is replaced, while the host stays readable.
    EXPECT_EQ(IndexerError::network("http://u:p@h refused").text(), "http://REDACTED@h refused");
}

TEST(IndexerError, RedactedKeepsCodesAndPayloadlessCases) {
    const auto error = IndexerError::apiError(42, "the key s3cr3t leaked").redacted({"s3cr3t"});
    EXPECT_EQ(error, IndexerError::apiError(42, "the key REDACTED leaked"));
    // Redaction works on the text alone: the code 502 survives even when "502" is listed as a
    // secret.
    EXPECT_EQ(IndexerError::serverError(502).redacted({"502"}), IndexerError::serverError(502));
}

}  // namespace
}  // namespace pellora::core
