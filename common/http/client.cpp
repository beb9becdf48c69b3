/*
 * Sends HTTP/1.1 requests to one numeric address and port, keeping a single connection open
 * between calls. Client holds an Impl whose optional stream is that connection: send opens one
 * when it is empty, writes the request, reads the whole answer and drops the connection when the
 * server will not keep it. A kept-alive connection that turns out to have been closed by the
 * server is retried once on a fresh connection; every other failure is returned as the error's
 * message.
 */
#include "tallyway/http/client.h"

#include <utility> // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without including it

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace tallyway::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

struct Client::Impl {
    std::string host;
    std::uint16_t port = 0;
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;

    // Opens a fresh connection; host must be an IP address literal, since make_address parses it
    // rather than looking up a name.
    std::expected<void, std::string> connect() {
        beast::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (ec)
            return std::unexpected(ec.message());
        stream.emplace(io);
        stream->socket().connect(tcp::endpoint(address, port), ec);
        if (ec) {
            // After a failed connect the stream is left empty, so the next send starts again from
            // scratch.
            stream.reset();
            return std::unexpected(ec.message());
        }
        // Nagle's delay is switched off so small requests go out at once; a failure to set it is
        // ignored.
        stream->socket().set_option(tcp::no_delay(true), ec);
        // Bytes left over from an earlier connection must not be read as part of the new
        // connection's answer.
        buffer.clear();
        return {};
    }
};

Client::Client(std::string host, std::uint16_t port) : m_impl(std::make_unique<Impl>()) {
    m_impl->host = std::move(host);
    m_impl->port = port;
}

Client::~Client() = default;

std::expected<Response, std::string> Client::send(const Request& request) {
    Impl& impl = *m_impl;
    // Runs at most twice: a second pass only follows a reused connection found closed.
    for (int attempt = 0;; ++attempt) {
        const bool reused = impl.stream.has_value();
        if (!reused) {
            if (auto connected = impl.connect(); !connected)
                return std::unexpected(connected.error());
        }
        bhttp::request<bhttp::string_body> message;
        message.method_string(request.method);
        message.target(request.target);
        message.version(11);
        message.set(bhttp::field::host, impl.host + ":" + std::to_string(impl.port));
        // A Host the caller gives replaces the one made from the address.
        for (const auto& [name, value] : request.headers) {
            if (beast::iequals(name, "host"))
                message.set(bhttp::field::host, value);
            else
                message.insert(name, value);
        }
        message.body() = request.body;
        // Sets Content-Length from the body.
        message.prepare_payload();

        beast::error_code ec;
        bhttp::write(*impl.stream, message, ec);
        // A server may answer (413) and close before it has read the whole body; its answer still counts.
        const bool cut_short = ec == asio::error::broken_pipe || ec == asio::error::connection_reset;
        if (!ec || cut_short) {
            bhttp::response_parser<bhttp::string_body> parser;
            // No limit on body size, so large answers are read whole.
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            // A HEAD answer carries Content-Length but no body; skip keeps the parser from waiting
            // for one.
            parser.skip(message.method() == bhttp::verb::head);
            beast::error_code read_ec;
            bhttp::read(*impl.stream, impl.buffer, parser, read_ec);
            if (!read_ec) {
                auto answer = parser.release();
                Response response;
                response.status = static_cast<int>(answer.result_int());
                for (const auto& field : answer) {
                    std::string name(field.name_string().data(), field.name_string().size());
                    // Header names are lowercased so callers can look them up in a single case.
                    std::transform(name.begin(), name.end(), name.begin(),
                                   [](unsigned char c) { return std::tolower(c); });
                    response.headers.emplace_back(std::move(name),
                                                  std::string(field.value().data(), field.value().size()));
                }
                response.body = std::move(answer.body());
                // The connection is dropped when the server will not keep it or when the write was
                // cut short.
                if (!answer.keep_alive() || cut_short)
                    impl.stream.reset();
                return response;
            }
            // When the write was cut short and the read also failed, the write's error is the one
            // kept.
            if (!cut_short)
                ec = read_ec;
        }
        impl.stream.reset();
        // Only a kept-alive connection that the server had already closed is worth a second try.
        const bool closed_meanwhile = ec == asio::error::eof || ec == bhttp::error::end_of_stream ||
                                      ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
        // A fresh connection, a second attempt or any other kind of error ends here with the
        // error's message.
        if (!reused || attempt > 0 || !closed_meanwhile)
            return std::unexpected(ec.message());
    }
}

} // namespace tallyway::http
