/*
 * Puts failures into words by rethrowing the stored exception and letting the handlers sort it by
 * type. One path gives the user's sentence: errors with their own wording supply it, while engine,
 * server and unknown errors go through the helpers here, which redact any foreign text they quote.
 * The other path builds the technical line from the same exception and the release. The rejection
 * summary is separate and works only on counts.
 */
#include "engine/play/FailureExplanation.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <cxxabi.h>
#include <fmt/format.h>

#include "base/Error.hpp"
#include "base/SecretRedactor.hpp"
#include "base/http/HttpError.hpp"
#include "base/text/Text.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "engine/play/TorrentSourceError.hpp"
#include "engine/stream/StreamControllerError.hpp"
#include "torrent/TorrentError.hpp"

namespace pellora::engine {
namespace {

std::string redact(std::string_view text) { return base::SecretRedactor::redact(text, {}); }

std::string trimmed(std::string_view text) { return std::string(base::trimWhitespaceAndNewlines(text)); }

// The unqualified name of the error's dynamic type ("TorrentSourceError").
std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free. If
    // demangling fails, the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const std::size_t colon = name.rfind("::");
    // In pellora::engine::TimeoutError the last separator is at index 15, so the name starts at
    // 17.
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string engineSentence(const torrent::TorrentError& error) {
    using Code = torrent::TorrentError::Code;
    switch (error.code()) {
        // Only this code quotes the engine's own text, and blank text falls back to a sentence
        // without brackets.
        case Code::libtorrent: {
            const std::string message = trimmed(error.text());
            if (message.empty()) return "The download engine reported a problem. Try another release.";
            return "The download engine reported a problem (" + redact(message) + "). Try another release.";
        }
        case Code::notFound:
            return "The download disappeared before it could start. Try another release.";
        case Code::noMetadata:
            return "Couldn't fetch the release details from the swarm. Try another release.";
        case Code::invalidArgument:
            return "The download request was invalid, so the engine refused it. Try another release.";
        case Code::timedOut:
            return "Timed out waiting for the download engine. Try another release.";
        case Code::sessionClosed:
            return "The download engine had already closed, so this release couldn't start. Try playing again.";
    }
    // Reached only for a value outside the listed codes. The switch has no default, so compilers
    // can warn when a new code is added without a sentence.
    return "The download engine reported a problem. Try another release.";
}

std::string serverSentence(const core::StreamServerError& error) {
    if (error.kind() == core::StreamServerError::Kind::notRunning) {
        return "The local streaming server isn't running. Try playing again.";
    }
    // Every kind other than notRunning is worded as a failed start, with the server's text when
    // there is some.
    const std::string message = trimmed(error.text());
    if (message.empty()) return "Couldn't start the local streaming server. Try playing again.";
    return "Couldn't start the local streaming server (" + redact(message) + "). Try playing again.";
}

// Any other error: its description, or its type's name when it says nothing.
std::string otherSentence(std::string_view description, const std::string& type) {
    const std::string shown = redact(description);
    // The type is matched by part of its name, so related error types are covered without naming
    // each class. The description is searched too, for an error that merely mentions
    // TorrentSourceError.
    if (type.find("TorrentSource") != std::string::npos || type.find("LinkResolve") != std::string::npos ||
        description.find("TorrentSourceError") != std::string_view::npos) {
        return "Couldn't get the download link for this release (" + shown + "). Try another release.";
    }
    const std::string cause = trimmed(shown).empty() ? redact(type) : shown;
    return "The download engine could not start this release (" + cause + "). Try another release.";
}

}  // namespace

// The pointer must not be null, since rethrowing a null one is undefined. The first matching
// handler wins, so specific types must stay above std::exception; moved below it, they would lose
// their own sentences.
std::string failureExplanation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AttemptFailure& failure) {
        return failure.reason();
    } catch (const StreamControllerError& failure) {
        return failure.plainLanguage();
    } catch (const PlayPipelineError& failure) {
        return failure.plainLanguage();
    } catch (const TorrentSourceError& failure) {
        return failure.plainLanguage();
    } catch (const torrent::TorrentError& failure) {
        return engineSentence(failure);
    } catch (const core::StreamServerError& failure) {
        return serverSentence(failure);
    } catch (const base::HttpError& failure) {
        return linkErrorSentence(failure.code());
    } catch (const TimeoutError&) {
        // A time-out is explained to the user as a lack of peers, and the error's own message is
        // not shown.
        return "Couldn't find anyone sharing this release. Try another version.";
    } catch (const std::exception& failure) {
        // The typeid of a polymorphic reference gives the thrown type, not std::exception, so the
        // sentence can name the real class.
        return otherSentence(failure.what(), typeName(typeid(failure)));
    } catch (...) {
        return otherSentence("", "unknown error");
    }
}

std::string failureTechnicalDetail(const std::exception_ptr& error, const core::IndexerRelease& release) {
    std::string errorPart;
    try {
        std::rethrow_exception(error);
    } catch (const base::HttpError& failure) {
        // Only the code is reported here, not the error's message.
        errorPart = fmt::format("HttpError({})", base::toString(failure.code()));
    } catch (const std::exception& failure) {
        errorPart = typeName(typeid(failure)) + ": " + failure.what();
    } catch (...) {
        errorPart = "unknown error";
    }

    std::string link = "none";
    // A download URL takes precedence over a magnet link. Only its scheme goes into the line,
    // never the URL itself.
    if (release.downloadURL) {
        link = release.downloadURL->lowercaseScheme();
        if (link.empty()) link = "unknown";
    } else if (release.magnetURL) {
        link = "magnet";
    }
    std::string indexer = trimmed(release.indexerName);
    if (indexer.empty()) indexer = "unknown";
    // The error text is redacted on its own first, and the second pass covers the whole line,
    // including the release id and indexer name.
    return redact(redact(errorPart) + " | release: " + release.id() + " | indexer: " + indexer + " | link: " + link);
}

std::string rejectionSummary(const std::map<std::string, std::int64_t>& counts) {
    if (counts.empty()) return "nothing matched";
    static const std::map<std::string_view, std::string_view> labels{
        {"wrongTitle", "different title"},
        {"wrongEpisode", "different episode"},
        {"wrongYear", "different year"},
        {"qualityNotAllowed", "quality not allowed"},
        {"tooFewSeeders", "too few seeders"},
        {"sizeTooSmall", "too small"},
        {"sizeTooLarge", "too large"},
        {"blocklisted", "blocklisted"},
        {"sample", "samples"},
        {"packNotWanted", "season packs"},
    };
    std::vector<std::pair<std::string, std::int64_t>> pairs(counts.begin(), counts.end());
    // The map yields codes in alphabetical order and the stable sort keeps that order among equal
    // counts. Blocklisted 3, sizeTooLarge 5 and sizeTooSmall 3 become "5 too large, 3 blocklisted,
    // 3 too small".
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string summary;
    for (const auto& [code, count] : pairs) {
        if (!summary.empty()) summary += ", ";
        const auto label = labels.find(code);
        // A code without a label is shown as it is, so a new rejection code still appears in the
        // summary.
        summary += fmt::format("{} {}", count, label == labels.end() ? std::string_view(code) : label->second);
    }
    return summary;
}

}  // namespace pellora::engine
