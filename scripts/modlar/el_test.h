#pragma once
// The hand-pose harness (poses el and el_govde): an item or the handset put into the player's
// hands, an outside camera on them and a printed report of where hands, head and camera stand;
// el=ses prints the voice mixing of five fake speakers around the player instead.
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "scripts/core/main_harness.h"

class Main;

class ElTest {
 public:
  struct Konusan {
    int id;
    const char* label;
    float x, z;  // cell-local; cell 1 for the neighbour (its origin), cell 0 for the rest
    int cell;
  };
  static const std::vector<Konusan> KONUSANLAR;

  static eng::Task<void> run(Main* main, harness::Args args);
  static void debug(Main* main);
  static eng::Task<void> _ses_testi(Main* main);

  // The table's steps on their own: entering the fake speakers (a root and a label, no body),
  // one mixing pass printed as lines, the phone line, and taking them out again.
  static void _ses_gir(Main& main);
  static std::vector<std::string> _ses_gecis(Main& main, const std::string& pass);
  static std::string _ses_telefon(Main& main);
  static void _ses_cikar(Main& main);
};
