#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "api.h"
#include "page.h"
#include "server_limits.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A request's headers and body, the most the server reads of one: a body
// larger than a replay it takes, and a slow sender, are cut off.
constexpr std::chrono::seconds REQUEST_TIME{30};
constexpr std::uint32_t HEADER_LIMIT = 16 * 1024;

// The thread's connection, made when first needed and made again after the
// database went away, so that the service answers again by itself.
// A connection the database ended while it sat idle (a restart) says so only
// when next used: its first query fails, before anything of the request is
// done, and the request is answered once more on a new connection. Without
// that, each thread of the pool answered one 503 after the database was back.
ApiResponse answer_with_database(const std::string &conninfo, const ApiRequest &request) {
  thread_local std::unique_ptr<Db> db;
  try {
    for (int attempt = 0;; ++attempt) {
      const bool reused = db && !db->broken();
      if (!reused) db = std::make_unique<Db>(conninfo);
      try {
        ApiResponse page;
        if (handle_page(*db, request, page)) return page;
        return handle_api(*db, request);
      } catch (const DbError &) {
        if (!reused || !db->broken() || attempt > 0) throw;
      }
    }
  } catch (const DbError &e) {
    // The reason is the operator's, in the log; the client is told to retry.
    std::fprintf(stderr, "gyrovel-server: %s\n", e.what());
    db.reset();
    return {503, "application/json",
            R"({"error":"the database is not answering; try again soon"})"};
  } catch (const std::exception &e) {
    // A fault of the server's own: logged and answered, never the end of
    // the process and every other client's request with it.
    std::fprintf(stderr, "gyrovel-server: %s on %s %s\n", e.what(), request.method.c_str(),
                 request.target.substr(0, request.target.find('?')).c_str());
    return {500, "application/json", R"({"error":"the server failed; this is its fault"})"};
  }
}

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, const std::string &conninfo)
      : stream_(std::move(socket)), conninfo_(conninfo) {}
  void start() { read(); }

private:
  void read() {
    parser_.emplace();
    parser_->header_limit(HEADER_LIMIT);
    parser_->body_limit(MAX_SUBMISSION_BYTES);
    stream_.expires_after(REQUEST_TIME);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream) return close();
    ApiResponse response;
    bool keep_alive = false;
    if (ec == http::error::body_limit) {
      response = too_large();
    } else if (ec) {
      // A cut or garbled request: nothing to answer, nothing kept.
      return close();
    } else {
      const auto &request = parser_->get();
      ApiRequest api{std::string(request.method_string()), std::string(request.target()),
                     std::string(request[http::field::authorization]), address(), request.body()};
      response = answer_with_database(conninfo_, api);
      keep_alive = request.keep_alive();
    }
    write(response, keep_alive);
  }

  void write(const ApiResponse &response, bool keep_alive) {
    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(response.status));
    response_.set(http::field::server, "gyrovel-server");
    response_.set(http::field::content_type, response.content_type);
    response_.body() = response.body;
    response_.keep_alive(keep_alive);
    response_.prepare_payload();
    http::async_write(stream_, response_,
                      beast::bind_front_handler(&Session::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    if (ec || !response_.keep_alive()) return close();
    read();
  }

  std::string address() {
    beast::error_code ec;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    return ec ? "" : peer.address().to_string();
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  const std::string &conninfo_;
};

void accept(tcp::acceptor &acceptor, net::io_context &io, const std::string &conninfo) {
  acceptor.async_accept(net::make_strand(io), [&](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Session>(std::move(socket), conninfo)->start();
    if (acceptor.is_open()) accept(acceptor, io, conninfo);
  });
}

}  // namespace

bool serve(const std::string &conninfo, unsigned short port, int threads) {
  net::io_context io(threads);
  tcp::acceptor acceptor(io);
  beast::error_code ec;
  const tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
  acceptor.open(at.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "gyrovel-server: cannot listen on 127.0.0.1:%u: %s\n", port,
                 ec.message().c_str());
    return false;
  }
  accept(acceptor, io, conninfo);
  net::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    acceptor.close();
    io.stop();
  });
  std::printf("http://127.0.0.1:%u/\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { io.run(); });
  io.run();
  for (std::thread &t : pool) t.join();
  return true;
}
