#pragma once
// Translation tables. Turkish is the source language: every text in the code is the Turkish
// sentence and is its own key. Other languages come from gettext PO files (msgid Turkish,
// msgstr the translation, msgctxt when one Turkish text needs two translations). A key that a
// table lacks shows as itself.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"

namespace eng {

// One language's table.
class Translation {
 public:
  // The language it translates into ("en", "en_GB"), from the PO header's "Language:".
  const std::string& get_locale() const { return locale_; }
  void set_locale(std::string locale) { locale_ = std::move(locale); }

  void add_message(std::string_view key, std::string text, std::string_view context = {});
  // The translation of `key` in `context`, or null.
  const std::string* get_message(std::string_view key, std::string_view context = {}) const;
  std::size_t size() const { return messages_.size(); }
  // Whether `text` is one of the table's translations (a text already in this language).
  bool is_translation(std::string_view text) const { return texts_.find(text) != texts_.end(); }
  // Every (context, key) pair the table holds, in no particular order.
  std::vector<std::pair<std::string, std::string>> keys() const;

 private:
  std::string locale_;
  std::map<std::string, std::string, std::less<>> messages_;  // context "\x04" key -> text
  std::set<std::string, std::less<>> texts_;                  // every translation held
};

// Parses PO text: comments, msgctxt, msgid, msgid_plural (the singular is used), msgstr and
// msgstr[0], strings continued over several lines, C escapes. Entries with an empty msgstr and
// fuzzy entries are left out, as gettext does. Returns nothing (and an error naming the line)
// for malformed text.
std::optional<Translation> parse_po(std::string_view text, std::string* error = nullptr);
// Reads and parses a PO file; a missing or unreadable file is an error too.
std::optional<Translation> load_po(const std::string& path, std::string* error = nullptr);

// The process-wide locale and its tables; main thread only.
class TranslationServer {
 public:
  static TranslationServer& get();

  void add_translation(std::shared_ptr<const Translation> table);
  void clear_translations();
  // Loads every .po file of `folder`; a file that fails to parse is reported with a warning and
  // skipped. Returns the number of tables added.
  int load_folder(const std::string& folder);

  // "tr", "en", or a full locale such as "en_GB" (matched by language when no table has the
  // whole locale). Emits locale_changed when the locale changes, so controls refit their texts.
  void set_locale(std::string locale);
  const std::string& get_locale() const { return locale_; }

  // `key` in the current locale, or `key` itself. With `record` false a missing key is not added
  // to the record of untranslated texts (a text measured before anything shows it).
  std::string translate(std::string_view key, std::string_view context = {}, bool record = true) const;
  // Whether the current locale's table has `key` (tests use it to find untranslated texts).
  bool has_translation(std::string_view key, std::string_view context = {}) const;

  // The (context, key) pairs that translate() was asked for outside Turkish and that the
  // locale's table lacked: the texts that showed in Turkish on an English screen. A test drives
  // a screen in English and then reads this. Keys without a letter (numbers, "3/8") are left
  // out, and so are texts that are themselves translations of the table (an English text that a
  // label looks up again is English already); the record keeps at most MAX_MISSING_KEYS pairs.
  std::vector<std::pair<std::string, std::string>> missing_keys() const;
  void clear_missing_keys() { missing_.clear(); }
  // Takes one text back out of the record: a label that turns out to show data (a name, a code,
  // a text composed from translated formats) was looked up while it was being built.
  void forget_missing(std::string_view key, std::string_view context = {}) {
    if (!missing_.empty()) missing_.erase({std::string(context), std::string(key)});
  }
  static constexpr std::size_t MAX_MISSING_KEYS = 1000;

  Signal<> locale_changed;

 private:
  const Translation* current_table() const;

  std::string locale_ = "tr";
  std::vector<std::shared_ptr<const Translation>> tables_;
  mutable std::set<std::pair<std::string, std::string>, std::less<>> missing_;
};

// Shorthand for TranslationServer::get().translate.
inline std::string tr(std::string_view key, std::string_view context = {}) {
  return TranslationServer::get().translate(key, context);
}

}  // namespace eng
