#pragma once
// Removes credentials of addresses, API keys, pass keys, tokens and passwords from any text before it is
// shown, stored or logged.
// Stateless; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace pellora::base {

class JSONValue;

// In any text, the user information of every address written as "scheme://user:password@host" (or
// "scheme://token@host") becomes "REDACTED", so that no credential of an address is shown; the rest
// of the text stays as it is.
std::string maskUserInfo(std::string_view text);

}  // namespace pellora::base

namespace pellora::base::SecretRedactor {

inline constexpr std::string_view placeholder = "REDACTED";

// Replaces the user information of every address ("scheme://user:password@", maskUserInfo), the
// value of every apikey, api_key, api-key, x-api-key, passkey, torrent_pass, authkey, rsskey, token,
// password, authorization or sid query assignment, also percent-encoded once or more ("passkey%3D…"
// inside an encoded tracker address, "passkey%253D…" one level further), the string value of every
// JSON member of those names, the credential of an "Authorization:" header (after its scheme word,
// "Bearer …") and of an "X-Api-Key:", "Api-Key:" or "X-Auth-Token:" header, and a tracker passkey
// written as a path segment beside "announce" ("/announce/<key>", "/<key>/announce", slashes also
// percent-encoded; a key being 16 or more letters, digits, "-" or "_" with a digit among them), by
// the placeholder (names in any letter case, kept as written).
std::string redactQueryValues(std::string_view text);
// The same for every string of a JSON value (its keys stay as they are).
JSONValue redactStrings(const JSONValue& value);

// The user information and query values as above, then every occurrence of each non-empty secret, literally and in its
// percent-encoded form.
std::string redact(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace pellora::base::SecretRedactor
