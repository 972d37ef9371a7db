#include "scripts/menu.h"

// Stand-in: the menu's screen is built by the menu unit itself.
void Menu::refresh_profile() { ++refreshes; }
void Menu::show_error(const std::string& msg) { status_error = msg; }
