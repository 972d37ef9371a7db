#pragma once
// Looks (the eleven-key avatar record) as the server stores and hands them out.
#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace volkaro::server {

// A valid look for whatever a client sent.
nlohmann::json sanitize_look(const nlohmann::json& look);
// A look of free parts for a bot.
nlohmann::json random_look(const std::function<uint32_t()>& rng);
// Whether `e` is an emote id a client may play.
bool known_emote(std::string_view e);

}  // namespace volkaro::server
