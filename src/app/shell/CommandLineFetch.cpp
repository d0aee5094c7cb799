/*
 * Runs one HTTP request to its end on the calling thread and turns the outcome into an exit
 * status. The request is a coroutine on a local io_context, whose completion handler leaves a
 * response or an exception in local variables for the code after run().
 */
#include "app/shell/CommandLineFetch.hpp"

#include <algorithm>
#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "base/Error.hpp"
#include "base/Url.hpp"
#include "base/http/HttpClient.hpp"

namespace pellora::app {

std::optional<int> fetchFromCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                        std::ostream& err) {
    const auto flag = std::find(arguments.begin(), arguments.end(), "--fetch");
    if (flag == arguments.end()) return std::nullopt;
    // A flag with nothing after it and an address that doesn't parse both leave this empty and end
    // in status 2.
    const auto url = std::next(flag) == arguments.end() ? std::nullopt : base::Url::parse(*std::next(flag));
    if (!url || (url->lowercaseScheme() != "http" && url->lowercaseScheme() != "https")) {
        err << "pellora: --fetch needs an http or https address.\n";
        return 2;
    }

    base::HttpClient client;
    asio::io_context context;
    std::optional<base::HttpResponse> response;
    std::exception_ptr failure;
    base::HttpRequest request;
    request.url = *url;
    request.idleTimeout = std::chrono::seconds(30);
    // The handler writes to locals by reference, which holds because run() below returns only once
    // the handler is done.
    asio::co_spawn(context, client.send(std::move(request)), [&](std::exception_ptr error, base::HttpResponse answer) {
        failure = error;
        if (!error) response = std::move(answer);
    });
    context.run();

    if (failure) {
        err << "pellora: " << base::describeFailure(failure) << '\n';
        return 1;
    }
    out << "HTTP " << response->status << '\n';
    // A 204 gives 0, a 404 gives 1.
    return response->status >= 200 && response->status < 300 ? 0 : 1;
}

}  // namespace pellora::app
