/*
 * Reads gettext PO text into lookup tables and answers translation requests for the current
 * locale. load_folder parses each .po file into a table and appends it to the server's list;
 * translate then picks one table by locale, looks the text up by context and key, and falls back
 * to the key itself. Tables added later take precedence over earlier ones of equal rank, so the
 * order of adding matters. Lookups that miss may be noted in a bounded record, which is why that
 * record changes inside const methods.
 */
#include "engine/core/i18n.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace eng {

namespace {

// Without a context the key stands alone; with one, the separator keeps the pair apart, so the
// same text under two contexts gets two entries. Lookup and storage must both build their keys
// here.
std::string message_key(std::string_view key, std::string_view context) {
  std::string k;
  if (!context.empty()) {
    k.assign(context);
    k.push_back('\x04');  // gettext's separator of context and id
  }
  k.append(key);
  return k;
}

// "en-GB" and "EN_gb" both become "en_GB"; the language part is what tables are matched on.
std::string normalize_locale(std::string_view locale) {
  std::string out(locale);
  std::replace(out.begin(), out.end(), '-', '_');
  auto us = out.find('_');
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // Case depends on the first underscore: lower before it, upper after it. With no underscore
    // the whole text is lowered, so "EN" becomes "en".
    out[i] = static_cast<char>(us != std::string::npos && i > us ? std::toupper(c) : std::tolower(c));
  }
  // Drop an encoding or modifier ("en_US.UTF-8", "de_DE@euro").
  if (auto cut = out.find_first_of(".@"); cut != std::string::npos) out.resize(cut);
  return out;
}

std::string language_of(std::string_view locale) {
  std::string n = normalize_locale(locale);
  // Without an underscore find gives npos and substr returns the whole text, so "en" stays "en"
  // while "en_GB" gives "en".
  return n.substr(0, n.find('_'));
}

void warn(const std::string& text) { log_warning("translations: {}", text); }

// Any ASCII letter or any byte of a multi-byte UTF-8 character (Turkish letters are those).
bool has_letter(std::string_view s) {
  for (unsigned char c : s)
    if (std::isalpha(c) || c >= 0x80) return true;
  return false;
}

// Reads one quoted PO string starting at s[pos] == '"'; appends the unescaped text to `out`.
// Returns false with a message for an unterminated string or an unknown escape.
bool read_quoted(std::string_view s, std::size_t& pos, std::string& out, std::string& err) {
  // On success pos ends just past the closing quote, which lets the caller go on to another string
  // on the same line. Text read before a failure stays in out.
  ++pos;  // opening quote
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character has nothing to escape, so it is reported as an
    // unterminated string.
    if (pos >= s.size()) break;
    char e = s[pos++];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'v': out.push_back('\v'); break;
      case '"': out.push_back('"'); break;
      case '\'': out.push_back('\''); break;
      case '?': out.push_back('?'); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        int value = 0, digits = 0;
        // Takes at most two hex digits: \x41 gives 4 * 16 + 1 = 65, the letter A, and a third
        // digit would be ordinary text.
        while (pos < s.size() && digits < 2 && std::isxdigit(static_cast<unsigned char>(s[pos]))) {
          char h = s[pos++];
          value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          ++digits;
        }
        if (digits == 0) {
          err = "bad \\x escape";
          return false;
        }
        out.push_back(static_cast<char>(value));
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0', digits = 1;
          while (pos < s.size() && digits < 3 && s[pos] >= '0' && s[pos] <= '7') {
            value = value * 8 + (s[pos++] - '0');
            ++digits;
          }
          // Up to three octal digits can exceed a byte: \101 is 65, but \777 is 511 and the mask
          // keeps 255.
          out.push_back(static_cast<char>(value & 0xff));
          break;
        }
        err = std::string("unknown escape \\") + e;
        return false;
    }
  }
  err = "unterminated string";
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value of "Language:" in a PO header.
std::string header_language(const std::string& header) {
  std::istringstream in(header);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    // The colon is part of the comparison, so "Language-Team:" does not match. A line with nothing
    // after the colon is passed over, and the result is then empty unless a later line matches.
    if (l.size() > 9 && l.substr(0, 9) == "Language:") return std::string(trim(l.substr(9)));
  }
  return {};
}

}  // namespace

void Translation::add_message(std::string_view key, std::string text, std::string_view context) {
  // The copy into texts_ has to come first, because the next line moves text away.
  texts_.insert(text);
  messages_[message_key(key, context)] = std::move(text);
}

// The context must match exactly: a key stored without a context is not found when one is given.
// The pointer refers into the table and lasts as long as that entry does.
const std::string* Translation::get_message(std::string_view key, std::string_view context) const {
  auto it = messages_.find(message_key(key, context));
  return it == messages_.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, std::string>> Translation::keys() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [k, v] : messages_) {
    // Undoes message_key: the part before the first separator is the context, and a key without a
    // separator gets an empty one.
    auto sep = k.find('\x04');
    if (sep == std::string::npos)
      out.emplace_back("", k);
    else
      out.emplace_back(k.substr(0, sep), k.substr(sep + 1));
  }
  return out;
}

std::optional<Translation> parse_po(std::string_view text, std::string* error) {
  Translation table;
  // Skips a UTF-8 byte order mark, which would otherwise be read as part of the first keyword.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  enum Field { NONE, CTXT, ID, ID_PLURAL, STR, STR_OTHER };
  struct Entry {
    bool has_ctxt = false, has_id = false, has_str = false, fuzzy = false;
    std::string ctxt, id, str;
  } entry;
  bool next_fuzzy = false;
  Field field = NONE;
  std::string discard;  // plural ids and other plural forms
  int line_no = 0;

  auto fail = [&](const std::string& msg) {
    // line_no is the line where the trouble was noticed; an incomplete entry is therefore reported
    // at the line that starts the next one.
    if (error) *error = "line " + std::to_string(line_no) + ": " + msg;
    return std::nullopt;
  };
  auto flush = [&]() -> bool {
    // Stores the collected entry and resets it. With nothing collected, as at the start or after
    // the end of a file of comments, it succeeds without storing.
    if (!entry.has_id && !entry.has_ctxt && !entry.has_str) return true;
    if (!entry.has_id || !entry.has_str) return false;
    // An empty msgid without a context is the PO header: it supplies the table's locale and is not
    // stored as a message. This comes before the fuzzy test, so a header marked fuzzy still sets
    // the locale.
    if (entry.id.empty() && !entry.has_ctxt) {
      table.set_locale(header_language(entry.str));
    } else if (!entry.str.empty() && !entry.fuzzy) {
      table.add_message(entry.id, entry.str, entry.ctxt);
    }
    entry = Entry();
    return true;
  };

  std::size_t start = 0;
  // The bound includes text.size() so that empty text, or text ending in a line break, gets one
  // last empty line; the checks against end then leave the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    ++line_no;
    // A blank line does not end an entry. The field stays selected, so a quoted string after the
    // gap still continues it.
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '#') {
      // "#, fuzzy" flags the entry that follows; obsolete "#~" entries are comments too.
      if (line.size() > 1 && line[1] == ',' && line.find("fuzzy") != std::string_view::npos) next_fuzzy = true;
      if (end == text.size()) break;
      continue;
    }

    std::string_view keyword;
    std::size_t quote = line.find('"');
    if (line.front() != '"') {
      if (quote == std::string_view::npos) return fail("expected a quoted string");
      keyword = trim(line.substr(0, quote));
      Field next;
      if (keyword == "msgctxt") next = CTXT;
      else if (keyword == "msgid") next = ID;
      else if (keyword == "msgid_plural") next = ID_PLURAL;
      else if (keyword == "msgstr" || keyword == "msgstr[0]") next = STR;
      else if (keyword.substr(0, 7) == "msgstr[") next = STR_OTHER;
      else return fail("unknown keyword " + std::string(keyword));

      // A msgctxt or msgid after a complete entry starts the next one.
      if ((next == CTXT || next == ID) && entry.has_str) {
        if (!flush()) return fail("incomplete entry");
      }
      if (next == CTXT) {
        // The context has to precede its msgid, and there can be one per entry.
        if (entry.has_ctxt || entry.has_id) return fail("msgctxt out of place");
        entry.has_ctxt = true;
      } else if (next == ID) {
        if (entry.has_id) return fail("second msgid");
        entry.has_id = true;
        // The flag is held until the msgid arrives, so a msgctxt between the "#," line and the
        // msgid does not lose it. Clearing it afterwards keeps it off the next entry.
        entry.fuzzy = next_fuzzy;
        next_fuzzy = false;
      } else if (next == ID_PLURAL || next == STR || next == STR_OTHER) {
        if (!entry.has_id) return fail(std::string(keyword) + " without msgid");
        if (next == STR) {
          if (entry.has_str) return fail("second msgstr");
          entry.has_str = true;
        }
        // Other plural forms may repeat, so there is no duplicate check. Their text is discarded,
        // but they mark the entry as having a translation; without a msgstr[0] its text stays
        // empty and flush leaves it out.
        if (next == STR_OTHER) entry.has_str = true;
      }
      // Remembered across lines, so that a line starting with a quote is appended to the same
      // field.
      field = next;
    } else if (field == NONE) {
      return fail("string outside an entry");
    }

    // The line's strings: one or more quoted pieces, nothing else.
    std::size_t pos = quote;
    // Pieces are appended to the target, so msgid "" followed by "Mer" and "haba" on later lines
    // gives "Merhaba".
    std::string& target = field == CTXT ? entry.ctxt : field == ID ? entry.id : field == STR ? entry.str : discard;
    bool any = false;
    while (pos < line.size()) {
      if (line[pos] == ' ' || line[pos] == '\t') {
        ++pos;
        continue;
      }
      if (line[pos] != '"') return fail("unexpected text after a string");
      std::string err;
      if (!read_quoted(line, pos, target, err)) return fail(err);
      any = true;
    }
    if (!any) return fail("expected a quoted string");
    discard.clear();
    if (end == text.size()) break;
  }
  // No further keyword follows the last entry to push it out, so it is stored here.
  if (!flush()) return fail("incomplete entry at the end");
  return table;
}

std::optional<Translation> load_po(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string err;
  auto table = parse_po(ss.str(), &err);
  if (!table && error) *error = path + ": " + err;
  return table;
}

TranslationServer& TranslationServer::get() {
  static TranslationServer server;
  return server;
}

void TranslationServer::add_translation(std::shared_ptr<const Translation> table) {
  if (table) tables_.push_back(std::move(table));
}

void TranslationServer::clear_translations() { tables_.clear(); }

int TranslationServer::load_folder(const std::string& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // The error_code forms do not throw: a folder that cannot be opened yields no files and a result
  // of 0.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() == ".po") files.push_back(it->path());
  }
  // Directory order is unspecified. Sorting makes it repeatable which of two tables for the same
  // locale wins: the later path, since lookup runs from the back.
  std::sort(files.begin(), files.end());
  int added = 0;
  for (auto& f : files) {
    std::string err;
    auto table = load_po(f.string(), &err);
    if (!table) {
      warn(err);
      continue;
    }
    // A file whose header names no language takes its locale from its name, so "en_GB.po" serves
    // "en_GB".
    if (table->get_locale().empty()) table->set_locale(f.stem().string());
    add_translation(std::make_shared<const Translation>(std::move(*table)));
    ++added;
  }
  return added;
}

void TranslationServer::set_locale(std::string locale) {
  locale = normalize_locale(locale);
  // Compared after normalizing, so going from "en_GB" to "en-GB" emits nothing.
  if (locale == locale_) return;
  locale_ = std::move(locale);
  // Emitted after the new locale is stored, so handlers that translate again already get the new
  // language.
  locale_changed.emit();
}

// Searches from the newest table back. A full locale match wins at once; otherwise the newest
// table of the same language is used. With "en_GB" added before "en", the locale "en_GB" skips
// past "en" to its exact table, while "en_US" gets "en". Null when no table shares the language.
// The pointer is owned by tables_, so it must not be kept across clear_translations.
const Translation* TranslationServer::current_table() const {
  const Translation* by_language = nullptr;
  std::string lang = language_of(locale_);
  for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) {
    std::string table_locale = normalize_locale((*it)->get_locale());
    if (table_locale == locale_) return it->get();
    if (!by_language && language_of(table_locale) == lang) by_language = it->get();
  }
  return by_language;
}

std::string TranslationServer::translate(std::string_view key, std::string_view context, bool record) const {
  const Translation* t = current_table();
  if (t)
    if (const std::string* s = t->get_message(key, context)) return *s;
  // With no table for the language t is null, and the missed key is recorded without the check
  // against existing translations. The set drops repeats, so asking for one text many times uses a
  // single place under the limit.
  if (record && language_of(locale_) != "tr" && missing_.size() < MAX_MISSING_KEYS && has_letter(key) &&
      !(t && t->is_translation(key)))
    missing_.emplace(std::string(context), std::string(key));
  return std::string(key);
}

std::vector<std::pair<std::string, std::string>> TranslationServer::missing_keys() const {
  return {missing_.begin(), missing_.end()};
}

bool TranslationServer::has_translation(std::string_view key, std::string_view context) const {
  const Translation* t = current_table();
  // Asks the table itself, so the source language gives false when it has no table, even though
  // translate returns a usable text.
  return t && t->get_message(key, context) != nullptr;
}

}  // namespace eng
