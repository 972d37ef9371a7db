#pragma once
// Russian roulette ("rulet"): its book, and the spin record a state carries while the gun spins.
#include "protocol/modes.h"

namespace volkaro::protocol {

const ModeBook& rulet_book();
// The "cevir" record of a state sent during a spin: ms to its start ("bas", 0 once started), ms
// to its end ("kalan") and its seed ("tohum").
const Message& rulet_cevir();

}  // namespace volkaro::protocol
