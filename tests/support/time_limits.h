#pragma once
// How long a test waits before it calls something lost. Every wall-clock limit in the tests goes
// through here: the named limits say what is being waited for, and `scaled` stretches each by one
// factor, VOLKARO_TEST_TIMEOUT_SCALE (default 1; e.g. 3 under a sanitizer or on a slow machine).
//
// A limit only bounds a hang. Tests wait on state or on an answer, never on time passing, so a
// generous limit costs nothing when things work; a test never asserts that something was fast.
namespace volkaro::test {

// The factor from VOLKARO_TEST_TIMEOUT_SCALE: a positive number, 1 when unset or unreadable.
double timeout_scale();
// `seconds` stretched by the factor.
double scaled(double seconds);

namespace limit {
// The answer to one driver command, or one request to the server.
inline constexpr double answer = 30.0;
// One try of a state request before it is sent again (a state request is harmless to repeat).
inline constexpr double state_try = 10.0;
// A process up and ready: a server listening, a game instance past its start-up.
inline constexpr double start = 90.0;
// A process ending once asked to.
inline constexpr double stop = 15.0;
// Something the server makes happen across instances: a join, a game starting, a sign-in, mail.
inline constexpr double flow = 60.0;
// A whole game or match played to its end.
inline constexpr double game = 120.0;
// A picture (the first draw of a scene compiles its shaders on the software renderer).
inline constexpr double picture = 120.0;
}  // namespace limit

}  // namespace volkaro::test
