/*
 * Sends HTTP requests from coroutines through libcurl on one background thread. `send` checks the
 * request, wraps it in a shared `Transfer`, queues it and parks; the thread takes the queue, gives
 * each transfer a curl easy handle and gathers headers and body through callbacks. When a transfer
 * ends, the thread stores the status or a failure, frees the handle and only then resumes the
 * coroutine, which reads the result. Cancellation runs the other way: the coroutine is resumed at
 * once and the thread drops the transfer afterwards. The queues and the stop flag are shared under
 * one mutex.
 */
#include "base/http/HttpClient.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>
#include <dlfcn.h>

#include "base/NamedThread.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/detail/Parking.hpp"
#include "base/http/HttpError.hpp"
#include "base/text/Text.hpp"

namespace pellora::base {

namespace {

// One request on its way through the engine, shared by the waiting `send`, the queues and the
// `running` map. libcurl holds raw pointers into it (callback data, error buffer, request body),
// so it must stay at one address and outlive its easy handle.
struct Transfer {
    HttpRequest request;
    std::string url;
    // Set by the cancel action on the coroutine's executor and read by the engine thread, hence
    // atomic. It stops a transfer that is still queued from being started.
    std::atomic<bool> cancelled{false};
    // Filled under the engine's mutex before the transfer is queued; from then on the engine
    // thread uses and resets it.
    detail::ParkedPtr parked;

    // Engine thread only, until the wait is resumed.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE]{};
    // Lower-cased name of the header stored last, so that a folded line knows which value to
    // extend.
    std::string lastHeader;
    // Tells a stop made by `onBody` apart from other failures, since libcurl reports it as a plain
    // write error.
    bool tooLarge = false;
    HttpResponse response;
    std::exception_ptr failure;
};

using TransferPtr = std::shared_ptr<Transfer>;

// Letters, digits and the punctuation HTTP allows in a token. Explicit ranges keep the locale out
// of the decision, which `isalnum` would not.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isTokenChar(c)) return false;
    }
    return true;
}

// Strips spaces and tabs only, at both ends. The result is a view into the caller's buffer and is
// valid no longer than that buffer.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Rejects a request before anything is queued, so the engine only handles well-formed ones. The
// scheme is compared in lower case, so "HTTPS" passes while "ftp" is refused.
void validate(const HttpRequest& request) {
    if (!request.url.isAbsolute()) throw HttpError(HttpErrorCode::badURL, "the address is not absolute");
    const std::string scheme = request.url.lowercaseScheme();
    if (scheme != "http" && scheme != "https") {
        throw HttpError(HttpErrorCode::unsupportedURL, "scheme " + scheme + " is not allowed");
    }
    if (!request.url.host || request.url.host->empty() || !request.url.isValid()) {
        throw HttpError(HttpErrorCode::badURL, "the address has no valid host");
    }
    if (!isToken(request.method)) throw HttpError(HttpErrorCode::invalidRequest, "malformed method");
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name)) throw HttpError(HttpErrorCode::invalidRequest, "malformed header name");
        // A CR or LF would end the header early and turn the rest of the value into further lines,
        // and a NUL would cut it short where `start` passes it as a C string. The explicit length
        // 3 is needed because the literal would otherwise end at its NUL.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            throw HttpError(HttpErrorCode::invalidRequest, "header " + name + " holds a line break");
        }
    }
}

// libcurl calls this once per complete header line, on the engine thread. The data has no
// terminating NUL, so it is read by length only. Every path returns the full length, even for
// lines it ignores, because any other value would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response begins (an interim 1xx or the final one): only its own headers count.
        transfer.response.headers.clear();
        transfer.lastHeader.clear();
        return length;
    }
    if (line.empty()) return length;
    auto& headers = transfer.response.headers;
    // For example "X-A: one" followed by a line holding "  two" gives "one two". A folded line
    // that comes before any header finds no entry and is dropped.
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation of the previous header's value.
        const auto it = headers.find(transfer.lastHeader);
        const std::string_view more = trimBlanks(line);
        if (it != headers.end() && !more.empty()) {
            if (!it->second.empty()) it->second += ' ';
            it->second += more;
        }
        return length;
    }
    // Only the first colon separates, so "X-Time: 10:20" keeps "10:20" as its value. A line
    // without a name or without a colon is skipped.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return length;
    std::string name(trimBlanks(line.substr(0, colon)));
    for (char& c : name) c = toAsciiLower(c);
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    // A repeated header extends the first entry: "Via: a" and then "Via: b" leave "via" holding
    // "a, b". The name is copied into the map here because it is still needed for `lastHeader`
    // below.
    auto [it, inserted] = headers.try_emplace(name, value);
    if (!inserted) {
        it->second += ", ";
        it->second += value;
    }
    transfer.lastHeader = std::move(name);
    return length;
}

// Collects the body after libcurl has decoded it, so the limit counts decoded bytes and a small
// compressed response can still reach it.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string& body = transfer.response.body;
    // Written as a subtraction so that no sum can overflow; it can't wrap either, since the body
    // never grows past the limit. With a limit of 10 and 8 bytes held, a chunk of 2 is taken and a
    // chunk of 3 stops the transfer with the 8 bytes left as they were.
    if (length > transfer.request.maxBodySize - body.size()) {
        transfer.tooLarge = true;
        return 0;  // anything but `length` stops the transfer
    }
    body.append(data, length);
    return length;
}

// Folds libcurl's result codes into the client's own. Failures to set up TLS are kept apart from a
// peer whose certificate was not accepted. Codes not listed become `unknown`, among them the write
// error that `onBody` provokes, which is why `finish` looks at `tooLarge` first.
HttpErrorCode mapCode(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorCode::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpErrorCode::cannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return HttpErrorCode::cannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HttpErrorCode::networkConnectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return HttpErrorCode::secureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpErrorCode::serverCertificateUntrusted;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_RANGE_ERROR:
            return HttpErrorCode::badServerResponse;
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpErrorCode::cannotDecodeContentData;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpErrorCode::dataLengthExceedsMaximum;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpErrorCode::unsupportedURL;
        case CURLE_URL_MALFORMAT:
            return HttpErrorCode::badURL;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpErrorCode::cancelled;
        default:
            return HttpErrorCode::unknown;
    }
}

// libcurl's entry points, bound at run time: libcurl and the libraries it brings (TLS, HTTP/2, IDN,
// Kerberos, LDAP…) are opened at a client's first transfer rather than when the program starts,
// where the dynamic loader would relocate them before anything else could run.
struct CurlLibrary {
    // `decltype` takes each pointer's type from curl's header without calling or linking the
    // function, so the compiler still checks the arguments while the program has no link-time need
    // for libcurl.
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_setopt) multiSetopt = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_strerror) multiStrerror = nullptr;
    decltype(&::curl_share_init) shareInit = nullptr;
    decltype(&::curl_share_cleanup) shareCleanup = nullptr;
    decltype(&::curl_share_setopt) shareSetopt = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

// Looks up one entry point and casts it to the type of its table field. `complete` can only go
// from true to false, so the caller binds the whole table and tests once at the end.
template <class Function>
void bind(void* library, const char* name, Function& function, bool& complete) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    complete = complete && function != nullptr;
}

// Opens and initialises libcurl once for the process, and keeps it open (the table's entries are
// used to its end); throws `HttpError` where it can't.
const CurlLibrary& curlLibrary() {
    // Declared before `library` because the initialiser below writes to it. It keeps the reason,
    // so every later call can report the same failure.
    static std::string failure;
    // A function-local static is initialised once even when several engine threads arrive
    // together; the others wait. The outcome is final: after a failure, later calls throw again
    // without another attempt to load.
    static const std::optional<CurlLibrary> library = []() -> std::optional<CurlLibrary> {
        void* handle = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            failure = reason ? reason : "libcurl.so.4 was not found";
            return std::nullopt;
        }
        CurlLibrary curl;
        bool complete = true;
        bind(handle, "curl_global_init", curl.globalInit, complete);
        bind(handle, "curl_multi_init", curl.multiInit, complete);
        bind(handle, "curl_multi_cleanup", curl.multiCleanup, complete);
        bind(handle, "curl_multi_setopt", curl.multiSetopt, complete);
        bind(handle, "curl_multi_add_handle", curl.multiAddHandle, complete);
        bind(handle, "curl_multi_remove_handle", curl.multiRemoveHandle, complete);
        bind(handle, "curl_multi_perform", curl.multiPerform, complete);
        bind(handle, "curl_multi_poll", curl.multiPoll, complete);
        bind(handle, "curl_multi_wakeup", curl.multiWakeup, complete);
        bind(handle, "curl_multi_info_read", curl.multiInfoRead, complete);
        bind(handle, "curl_multi_strerror", curl.multiStrerror, complete);
        bind(handle, "curl_share_init", curl.shareInit, complete);
        bind(handle, "curl_share_cleanup", curl.shareCleanup, complete);
        bind(handle, "curl_share_setopt", curl.shareSetopt, complete);
        bind(handle, "curl_easy_init", curl.easyInit, complete);
        bind(handle, "curl_easy_cleanup", curl.easyCleanup, complete);
        bind(handle, "curl_easy_setopt", curl.easySetopt, complete);
        bind(handle, "curl_easy_getinfo", curl.easyGetinfo, complete);
        bind(handle, "curl_easy_strerror", curl.easyStrerror, complete);
        bind(handle, "curl_slist_append", curl.slistAppend, complete);
        bind(handle, "curl_slist_free_all", curl.slistFreeAll, complete);
        if (!complete) {
            failure = "libcurl.so.4 lacks an entry point";
            return std::nullopt;
        }
        // Global initialisation has to come before other use of libcurl. Running it inside the
        // static's initialiser ensures that, and that it happens once.
        if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = "libcurl could not start";
            return std::nullopt;
        }
        return curl;
    }();
    if (!library) throw HttpError(HttpErrorCode::unknown, "libcurl could not be loaded: " + failure);
    return *library;
}

}  // namespace

// The name must already be lower case, as `onHeader` stores it; "Location" would find nothing.
// Returns null when the header is absent, otherwise a pointer into the map that lives as long as
// this response's entry.
const std::string* HttpResponse::header(std::string_view lowerCaseName) const {
    const auto it = headers.find(std::string(lowerCaseName));
    return it == headers.end() ? nullptr : &it->second;
}

// Everything the client's thread works with. `mutex` guards `stopping`, `toAdd` and `toRemove`,
// and also the moment `curl`, `multi` and `share` are published. Coroutines hold it by shared
// pointer, so it can outlive the `HttpClient` that made it, but by then the thread has been
// joined.
struct HttpClient::Engine {
    explicit Engine(HttpClientOptions options) : options(std::move(options)) {}

    // `run` has released every easy handle by now, so neither the multi handle nor the share is
    // still in use. Both stay null when libcurl was never opened, and then `curl` is not touched.
    ~Engine() {
        if (multi != nullptr) curl->multiCleanup(multi);
        if (share != nullptr) curl->shareCleanup(share);
    }

    // Gets the engine thread to look at its queues, whichever way it is sleeping: on `opening`
    // while there is no multi handle, in libcurl's poll afterwards. It takes `mutex` itself, so
    // callers must have released it first or they would deadlock.
    void wake() {
        {
            std::lock_guard lock(mutex);
            if (multi == nullptr) {
                opening.notify_one();
                return;
            }
        }
        // Runs outside the lock, which is fine because `multi` never changes once set and libcurl
        // allows this call from another thread.
        curl->multiWakeup(multi);
    }

    void run();
    // Opens libcurl and makes the multi and share handles; sets `unusable` where it can't.
    void open();
    void start(const TransferPtr& transfer);
    void finish(CURL* easy, CURLcode result);
    void release(Transfer& transfer);
    std::string detailOf(Transfer& transfer, CURLcode code) const;

    const HttpClientOptions options;
    // Set once, by the engine thread under `mutex`, at the first transfer.
    const CurlLibrary* curl = nullptr;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    // Stays empty unless `open` failed. Each later transfer is then given this same exception as
    // its failure.
    std::exception_ptr unusable;
    std::thread thread;

    std::mutex mutex;
    // Used only while `multi` is null; with a multi handle the thread sleeps in libcurl instead,
    // where a condition variable could not reach it.
    std::condition_variable opening;
    bool stopping = false;
    // Both queues are filled by coroutines and emptied by the engine thread, which swaps them out
    // under `mutex` and works on its own copies without the lock.
    std::vector<TransferPtr> toAdd;
    std::vector<TransferPtr> toRemove;

    // Engine thread only.
    std::unordered_map<CURL*, TransferPtr> running;
};

void HttpClient::Engine::open() {
    try {
        const CurlLibrary& library = curlLibrary();
        CURLM* newMulti = library.multiInit();
        CURLSH* newShare = library.shareInit();
        // Either handle may be missing, so whichever was made is freed before throwing; nothing
        // has been published in the engine yet.
        if (newMulti == nullptr || newShare == nullptr) {
            if (newMulti != nullptr) library.multiCleanup(newMulti);
            if (newShare != nullptr) library.shareCleanup(newShare);
            throw HttpError(HttpErrorCode::unknown, "libcurl could not start");
        }
        library.multiSetopt(newMulti, CURLMOPT_MAX_HOST_CONNECTIONS, options.maxConnectionsPerHost);
        // Every handle is used on the engine thread only, so the share needs no locks.
        library.shareSetopt(newShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        // The three pointers appear together under the lock, so a `wake` that sees `multi` also
        // sees `curl`. Creating the handles beforehand keeps the lock short.
        std::lock_guard lock(mutex);
        curl = &library;
        multi = newMulti;
        share = newShare;
    } catch (const HttpError&) {
        unusable = std::current_exception();
    }
}

// Frees what a transfer holds in libcurl. The handle leaves the multi handle before it is
// destroyed, and the header list goes last because the easy handle refers to it without copying.
// Fields are set to null, so a second call, or one for a transfer that never started, does
// nothing.
void HttpClient::Engine::release(Transfer& transfer) {
    if (transfer.easy != nullptr) {
        curl->multiRemoveHandle(multi, transfer.easy);
        curl->easyCleanup(transfer.easy);
        transfer.easy = nullptr;
    }
    if (transfer.headerList != nullptr) curl->slistFreeAll(transfer.headerList);
    transfer.headerList = nullptr;
}

// Joins libcurl's general text for the code with the transfer's own message, if there is one, as
// "general: specific". `redact` sees the joined text, so both parts pass through it.
std::string HttpClient::Engine::detailOf(Transfer& transfer, CURLcode code) const {
    std::string detail = curl->easyStrerror(code);
    if (transfer.errorBuffer[0] != '\0') {
        detail += ": ";
        detail += transfer.errorBuffer;
    }
    return transfer.request.redact ? transfer.request.redact(detail) : detail;
}

// Sets up an easy handle from the request and hands it to the multi handle. If that fails, the
// failure is stored and the wait resumed here, because a transfer that never reaches `running`
// would not be seen by `finish`.
void HttpClient::Engine::start(const TransferPtr& transfer) {
    Transfer& t = *transfer;
    const HttpRequest& request = t.request;
    t.easy = curl->easyInit();
    if (t.easy == nullptr) {
        t.failure = std::make_exception_ptr(HttpError(HttpErrorCode::unknown, "libcurl could not create a transfer"));
        t.parked->resume(false);
        t.parked.reset();
        return;
    }
    CURL* easy = t.easy;
    curl->easySetopt(easy, CURLOPT_PRIVATE, &t);
    curl->easySetopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Keeps libcurl from using signals, which would affect the whole process rather than this
    // thread. The option call is variadic, so numbers must have exactly the type libcurl reads:
    // hence `1L` here and `curl_off_t` for the body size.
    curl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(easy, CURLOPT_VERBOSE, 0L);
    curl->easySetopt(easy, CURLOPT_URL, t.url.c_str());
    curl->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl->easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Naming the encodings makes libcurl both announce them and decode the answer, so `onBody`
    // receives plain content.
    curl->easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // Each transfer has a new easy handle; the share is what carries cookies from one transfer to
    // the next.
    curl->easySetopt(easy, CURLOPT_SHARE, share);
    curl->easySetopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    if (!options.userAgent.empty()) curl->easySetopt(easy, CURLOPT_USERAGENT, options.userAgent.c_str());

    // Idle time-out: connecting may take this long, and after that less than one byte per second
    // for this long counts as stalled.
    const long idleMs = std::max<long>(1, static_cast<long>(request.idleTimeout.count()));
    curl->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, idleMs);
    curl->easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option counts whole seconds, so the time is rounded up: 1500 ms gives 2 and 60000 ms
    // gives 60. Rounding down would turn 500 ms into 0, which switches the check off.
    curl->easySetopt(easy, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (idleMs + 999) / 1000));

    curl->easySetopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl->easySetopt(easy, CURLOPT_HEADERDATA, &t);
    curl->easySetopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl->easySetopt(easy, CURLOPT_WRITEDATA, &t);

    // A POST counts as having a body even when it is empty, so that it still goes out as a POST
    // with length 0.
    const bool hasBody = !request.body.empty() || request.method == "POST";
    if (request.method == "HEAD") {
        curl->easySetopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        // The size is given explicitly, so the body may contain NUL bytes. libcurl does not copy
        // the data; it reads from `t.request`, which lives as long as the handle does.
        curl->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl->easySetopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    // Setting the post fields makes libcurl send a POST, so other methods are put back by name: a
    // PUT with a body is sent as a post renamed "PUT", and a DELETE without one as a plain fetch
    // renamed "DELETE". The second branch does the same for a GET that has a body.
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        curl->easySetopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET" && hasBody) {
        curl->easySetopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }

    for (const auto& [name, value] : request.headers) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headerList = curl->slistAppend(t.headerList, line.c_str());
    }
    // Takes out the "Expect: 100-continue" header libcurl may add for a body, which would hold the
    // body back while it waits for the server's go-ahead.
    if (hasBody) t.headerList = curl->slistAppend(t.headerList, "Expect:");
    curl->easySetopt(easy, CURLOPT_HTTPHEADER, t.headerList);

    const CURLMcode added = curl->multiAddHandle(multi, easy);
    if (added != CURLM_OK) {
        t.failure = std::make_exception_ptr(HttpError(HttpErrorCode::unknown, curl->multiStrerror(added)));
        release(t);
        t.parked->resume(false);
        t.parked.reset();
        return;
    }
    // From here the map keeps the transfer alive while libcurl holds pointers into it, and
    // `finish` finds it by its handle.
    running.emplace(easy, transfer);
}

// Ends a transfer that libcurl reports as done. The result is complete and the handle freed before
// `resume`, because from then on the coroutine may read and move the response on another thread.
// If a cancellation resumed the wait first, `resume(false)` has no effect.
void HttpClient::Engine::finish(CURL* easy, CURLcode result) {
    const auto it = running.find(easy);
    if (it == running.end()) return;
    // Taken out before the erase, which could otherwise destroy the transfer while it is still
    // needed below.
    TransferPtr transfer = std::move(it->second);
    running.erase(it);
    Transfer& t = *transfer;
    if (result == CURLE_OK) {
        // Must come before `release`, which destroys the handle it reads from. A status such as
        // 404 also arrives here as `CURLE_OK`, so it is returned as a response and not thrown.
        curl->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &t.response.status);
    } else if (t.tooLarge) {
        t.failure =
            std::make_exception_ptr(HttpError(HttpErrorCode::dataLengthExceedsMaximum,
                                              "the body passed " + std::to_string(t.request.maxBodySize) + " bytes"));
    } else {
        t.failure = std::make_exception_ptr(HttpError(mapCode(result), detailOf(t, result)));
    }
    release(t);
    t.parked->resume(false);
    t.parked.reset();
}

// The engine thread's whole life: sleep until the first transfer, open libcurl, then loop over
// taking the queues, starting, removing, driving libcurl and sleeping in its poll. Once `stopping`
// is seen it ends whatever is left as cancelled.
void HttpClient::Engine::run() {
    nameCurrentThread("pellora.http");
    // libcurl is opened at the first transfer; a client that sends nothing never opens it.
    bool stopped = false;
    {
        std::unique_lock lock(mutex);
        opening.wait(lock, [this] { return stopping || !toAdd.empty(); });
        stopped = stopping;
    }
    if (!stopped) open();
    for (;;) {
        std::vector<TransferPtr> adds;
        std::vector<TransferPtr> removes;
        {
            std::unique_lock lock(mutex);
            // Without libcurl nothing runs, so there is nothing to poll: each transfer fails as it comes.
            if (multi == nullptr)
                opening.wait(lock, [this] { return stopping || !toAdd.empty() || !toRemove.empty(); });
            // Checked before the queues are taken, so transfers still waiting stay in `toAdd` for
            // the clean-up after the loop.
            if (stopping) break;
            adds.swap(toAdd);
            removes.swap(toRemove);
        }
        for (const auto& transfer : adds) {
            // The cancel action resumes the coroutine itself, so only the reference is dropped and
            // no handle is made.
            if (transfer->cancelled.load()) {
                transfer->parked.reset();
                continue;
            }
            if (multi == nullptr) {
                transfer->failure = unusable;
                transfer->parked->resume(false);
                transfer->parked.reset();
                continue;
            }
            start(transfer);
        }
        for (const auto& transfer : removes) {
            // No handle means there is nothing to undo: the transfer was skipped above, was never
            // started, or finished before its cancellation was taken from the queue.
            if (transfer->easy == nullptr) continue;
            running.erase(transfer->easy);
            release(*transfer);
            transfer->parked.reset();  // already resumed as cancelled
        }
        if (multi == nullptr) continue;
        int active = 0;
        curl->multiPerform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl->multiInfoRead(multi, &left)) {
            // The message may become invalid once `finish` removes the handle, so both values are
            // passed by value and the message is not read again.
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        // Sleeps until there is network activity, a libcurl timer, a wake-up or one second has
        // passed. A `wake` that comes before this call is not lost: libcurl remembers it and the
        // poll returns at once.
        curl->multiPoll(multi, nullptr, 0, 1000, nullptr);
    }

    std::vector<TransferPtr> left;
    {
        std::lock_guard lock(mutex);
        // No more can arrive after this, since `arm` checks `stopping` under the same mutex before
        // it queues.
        left.swap(toAdd);
    }
    for (auto& [easy, transfer] : running) left.push_back(transfer);
    running.clear();
    for (const auto& transfer : left) {
        // Also correct for transfers that never started, even if libcurl was never opened: both
        // their pointers are null, so `curl` is not used.
        release(*transfer);
        // Has no effect on a wait that was cancelled earlier but not yet taken from `toRemove`, as
        // only the first resume counts.
        if (transfer->parked) transfer->parked->resume(true);
        transfer->parked.reset();
    }
}

HttpClient::HttpClient(HttpClientOptions options) : m_engine(std::make_shared<Engine>(std::move(options))) {
    // Started after the engine is fully built. A raw pointer is enough because the destructor
    // joins the thread before `m_engine` lets go.
    m_engine->thread = std::thread([engine = m_engine.get()] { engine->run(); });
}

// The flag is set under the mutex so that the thread can't test it and fall asleep between the
// change and the wake-up. Joining waits for `run` to resume the remaining requests as cancelled.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(m_engine->mutex);
        m_engine->stopping = true;
    }
    m_engine->wake();
    m_engine->thread.join();
}

// The coroutine body starts when it is awaited, so errors from `validate` appear at the `co_await`
// and not at the call.
asio::awaitable<HttpResponse> HttpClient::send(HttpRequest request) {
    validate(request);
    auto transfer = std::make_shared<Transfer>();
    // Has to precede the move of the request on the next line, which takes the URL with it.
    transfer->url = request.url.toString();
    transfer->request = std::move(request);
    // Held in the coroutine's frame, so `arm` and the engine's mutex remain valid while the
    // coroutine is suspended.
    std::shared_ptr<Engine> engine = m_engine;

    const auto arm = [&engine, &transfer](const detail::ParkedPtr& parked) {
        {
            std::lock_guard lock(engine->mutex);
            if (engine->stopping) {
                // The engine no longer accepts work, so the wait ends as cancelled without the
                // transfer being queued.
                parked->resume(true);
                return true;
            }
            // Set before the transfer becomes visible in the queue, since the engine thread may
            // start it, and even finish it, as soon as the lock is released.
            transfer->parked = parked;
            engine->toAdd.push_back(transfer);
        }
        engine->wake();
        return true;
    };
    // Holds weak pointers because the transfer owns `parked`, which stores this action; a strong
    // pointer back would form a cycle that keeps them alive.
    const detail::Parked::CancelAction onCancel =
        [weakEngine = std::weak_ptr<Engine>(engine),
         weakTransfer = std::weak_ptr<Transfer>(transfer)](const detail::ParkedPtr& parked) {
            if (auto t = weakTransfer.lock()) {
                // The flag comes before the queue entry: it covers a transfer the engine has not
                // started yet, while `toRemove` covers one already running. An entry that turns
                // out to be unnecessary is skipped by `run`.
                t->cancelled.store(true);
                if (auto e = weakEngine.lock()) {
                    {
                        std::lock_guard lock(e->mutex);
                        e->toRemove.push_back(std::move(t));
                    }
                    e->wake();
                }
            }
            parked->resume(true);
        };
    const bool cancelled = co_await detail::park(arm, onCancel);
    // Checked before the transfer is read: after a cancellation the engine thread may still be
    // writing to it, whereas a normal resume means that it has finished.
    if (cancelled) throwCancellation();
    if (transfer->failure) std::rethrow_exception(transfer->failure);
    co_return std::move(transfer->response);
}

}  // namespace pellora::base
