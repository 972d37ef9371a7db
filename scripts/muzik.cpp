#include "scripts/muzik.h"

#include "scripts/sfx.h"

// Stand-in: the track choice is kept; mixing comes with the music unit.
void Muzik::play(const std::string& t, double) { track = t; }
void Muzik::play_game(const std::string& task) { track = "oyun_" + task; }
void Muzik::announce(const std::string& line) { last_announce = line; }

void Muzik::_enter_tree() { Sfx::ses_duzeni_kur(); }
