#pragma once
// The searchlight yard's shared arithmetic: the paths of the four tower lights from the game's
// seed and the hunt's elapsed time, how many are on, and the cover test. The game draws the lights
// with it and the room server judges the players with it, so both must see the same yard; it has
// no engine or scene dependency, and the stand-in server links the same code.
#include <array>
#include <cstdint>

namespace volkaro::projektor {

// A point on the ground: world x and z in metres.
struct Nokta {
  double x = 0.0, z = 0.0;
};

// One light's path: x frequency, z frequency, x phase, z phase.
using Parametre = std::array<double, 4>;

inline constexpr double X0 = 23.0, X1 = 57.0, Z0 = -13.0, Z1 = 13.0;
inline constexpr double MERKEZ_X = (X0 + X1) / 2.0, MERKEZ_Z = (Z0 + Z1) / 2.0;
inline constexpr double SIPER_R = 1.1;
inline constexpr double ISIK_R = 2.4;
inline constexpr int KULELER = 4;
inline constexpr int SIPER_SAYISI = 18;

// The cover points by index; the index is how the server names a cover.
inline constexpr std::array<Nokta, SIPER_SAYISI> SIPERLER = {{
    {29.5, -9.5}, {36, -9.5}, {42.5, -9.5}, {49, -9.5}, {32.5, -4}, {39.5, -4.5},
    {46, -4},     {52.5, -3.5}, {35.5, 1.5}, {42.5, 1}, {49.5, 1.5}, {30, 6.5},
    {38.5, 6.5},  {45.5, 6},  {53, 5.5},   {34.5, 10}, {41.5, 10}, {48.5, 10},
}};

// The four lights' paths drawn from the seed (its low 32 bits; 0 counts as 1).
std::array<Parametre, KULELER> isiklar(std::int64_t tohum);
// The path time after `gecen_ms` of hunt: the lights speed up as it goes on, faster at hard pace.
double tau(double gecen_ms, bool zor);
// A light's ground centre after `gecen_ms` of hunt.
Nokta isik_merkez(const Parametre& p, double gecen_ms, bool zor);
// How many lights are on (the lowest-numbered ones), 1 to 4, with `n` players in the game.
int aktif_isik(double gecen_ms, int n, bool zor);
// The index of the cover the point stands in (within SIPER_R, the lowest index first), or -1.
int siperde(Nokta p);
// The entry spot of the player at index n of the game's players: two columns of four just
// inside the gate, then further columns behind them.
Nokta giris_yeri(int n);

}  // namespace volkaro::projektor
