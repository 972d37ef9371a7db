#pragma once
// The searchlight yard's mode book and the shapes inside its fields that a book entry cannot
// name by itself: one bot's run in "botlar" (keyed by the bot's id as text) and the search
// warning under way in "arama".
#include "protocol/modes.h"

namespace volkaro::protocol {

const ModeBook& projektor_book();
// One value of "botlar": start, end of the current run, ms left of it.
const Message& projektor_bot_kaydi();
// The value of "arama": the covers warned and the ms left until the search.
const Message& projektor_arama_kaydi();

}  // namespace volkaro::protocol
