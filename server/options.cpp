/*
 * Turns the command line into an Options value, or into an error text and no value at all. Parsing
 * goes left to right and stops at the first bad argument; an option given twice keeps its last
 * value. Rules that involve several options run after the loop, so the order on the command line
 * does not matter to them. room_threads() later settles the thread count from the parsed options
 * and the number of cores.
 */
#include "server/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace volkaro::server {

bool is_loopback(const std::string& addr) {
  return addr == "127.0.0.1" || addr == "::1" || addr == "localhost" || addr.rfind("127.", 0) == 0;
}

int room_threads(const Options& opts, unsigned cores) {
  // An explicit count wins and is not held to DEFAULT_THREADS_CAP. Otherwise the core count is
  // used, and a reported 0 becomes 1.
  if (opts.threads > 0) return opts.threads;
  return std::clamp(static_cast<int>(cores), 1, DEFAULT_THREADS_CAP);
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop's own increment then steps past it. The next argument is
    // taken whatever it looks like, even when it starts with dashes.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--port") {
      auto v = value();
      if (!v) return std::nullopt;
      int p = -1;
      auto r = std::from_chars(v->data(), v->data() + v->size(), p);
      // from_chars stops at the first character it cannot use, so the pointer check is what
      // rejects 80x. Port 0 is accepted.
      if (r.ec != std::errc() || r.ptr != v->data() + v->size() || p < 0 || p > 65535) {
        error = "bad --port";
        return std::nullopt;
      }
      o.port = p;
    } else if (a == "--bind") {
      auto v = value();
      if (!v) return std::nullopt;
      o.bind = *v;
    } else if (a == "--tls-cert") {
      auto v = value();
      if (!v) return std::nullopt;
      o.tls_cert = *v;
    } else if (a == "--tls-key") {
      auto v = value();
      if (!v) return std::nullopt;
      o.tls_key = *v;
    } else if (a == "--data") {
      auto v = value();
      if (!v) return std::nullopt;
      o.data = *v;
    } else if (a == "--hiz") {
      auto v = value();
      if (!v) return std::nullopt;
      char* end = nullptr;
      double h = std::strtod(v->c_str(), &end);
      // NaN has to be refused here because std::clamp would pass it through. Finite values out of
      // range are pulled in instead of refused: 5 becomes 2.0.
      if (!end || *end != '\0' || !std::isfinite(h)) {
        error = "bad --hiz";
        return std::nullopt;
      }
      o.hiz = std::clamp(h, 0.05, 2.0);
#ifdef VOLKARO_TEST_HOOKS
    } else if (a == "--test-faults") {
      // A plain switch: it takes no value, so i stays where it is.
      o.test_faults = true;
#endif
    } else if (a == "--ws-open-per-ip" || a == "--ws-new-per-ip-minute") {
      auto v = value();
      if (!v) return std::nullopt;
      int n = -1;
      auto r = std::from_chars(v->data(), v->data() + v->size(), n);
      if (r.ec != std::errc() || r.ptr != v->data() + v->size() || n < 0) {
        error = "bad " + a;
        return std::nullopt;
      }
      (a == "--ws-open-per-ip" ? o.ws_open_per_ip : o.ws_new_per_ip_minute) = n;
    } else if (a == "--gather-ms") {
      auto v = value();
      if (!v) return std::nullopt;
      char* end = nullptr;
      double g = std::strtod(v->c_str(), &end);
      // The empty check is needed because strtod turns an empty text into 0 with end at the
      // terminator. Unlike --hiz, a value out of range is an error.
      if (v->empty() || *end != '\0' || !std::isfinite(g) || g < 0 || g > 100) {
        error = "bad --gather-ms";
        return std::nullopt;
      }
      o.gather_ms = g;
    } else if (a == "--threads") {
      auto v = value();
      if (!v) return std::nullopt;
      int n = -1;
      auto r = std::from_chars(v->data(), v->data() + v->size(), n);
      // 0 is refused, although room_threads() reads it as automatic; leave the option out instead
      // of passing 0.
      if (r.ec != std::errc() || r.ptr != v->data() + v->size() || n < 1 || n > MAX_THREADS) {
        error = "bad --threads (1 to " + std::to_string(MAX_THREADS) + ")";
        return std::nullopt;
      }
      o.threads = n;
    } else if (a == "--seed") {
      auto v = value();
      if (!v) return std::nullopt;
      // Parsed as unsigned 64-bit, so a minus sign or a larger number is an error.
      uint64_t s = 0;
      auto r = std::from_chars(v->data(), v->data() + v->size(), s);
      if (r.ec != std::errc() || r.ptr != v->data() + v->size()) {
        error = "bad --seed";
        return std::nullopt;
      }
      o.seed = s;
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  if (!is_loopback(o.bind) && (o.tls_cert.empty() || o.tls_key.empty())) {
    error = "--bind " + o.bind + " needs --tls-cert and --tls-key (passwords and tokens cross this socket)";
    return std::nullopt;
  }
  // Reached with half a pair just for a loopback address, since the check above has already
  // stopped the others. Loopback may run with neither file.
  if (o.tls_cert.empty() != o.tls_key.empty()) {
    error = "--tls-cert and --tls-key go together";
    return std::nullopt;
  }
  return o;
}

}  // namespace volkaro::server
