#pragma once
// Error codes of the network clients. The numbers are stable: callers show them to the player
// ("could not connect (%d)") and tests compare them.
namespace eng {

enum class NetError : int {
  OK = 0,
  FAILED = 1,
  UNAVAILABLE = 2,         // the connection is not open
  OUT_OF_MEMORY = 6,       // the outbound buffer would overflow
  CANT_CONNECT = 25,
  CANT_RESOLVE = 26,
  CONNECTION_ERROR = 27,
  INVALID_PARAMETER = 31,  // malformed URL, unsupported scheme, a header with line breaks
  BUSY = 44,               // a request is already running on this object
};

inline int to_int(NetError e) { return static_cast<int>(e); }

}  // namespace eng
