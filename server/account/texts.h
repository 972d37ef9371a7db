#pragma once
// The account side's texts in the player's language. The Turkish text is the key, as in the
// client's translation tables; `m` carries the text in the account's language, `m_k` the key.
#include <string>
#include <string_view>

namespace volkaro::server::account {

// The text for `key` in `lang` ("tr" or "en"); the key itself when there is no translation.
std::string in_lang(std::string_view key, std::string_view lang);

}  // namespace volkaro::server::account
