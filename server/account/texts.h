#pragma once
// The account side's texts in the player's language. The Turkish text is the key, as in the
// client's translation tables; `m` carries the text in the account's language, `m_k` the key.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace volkaro::server::account {

// The text for `key` in `lang` ("tr" or "en"); the key itself when there is no translation.
std::string in_lang(std::string_view key, std::string_view lang);
// Every key the account side has a translation for (the client's tables must hold them too).
std::vector<std::string_view> text_keys();
// A message of type `t` carrying the text of `key` with its "{0}"... filled from `args`.
nlohmann::json text_msg(const char* t, const std::string& key, const std::vector<std::string>& args = {},
                        const std::string& lang = "tr");

}  // namespace volkaro::server::account
