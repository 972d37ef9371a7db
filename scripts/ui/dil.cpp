/*
 * Holds the current language as the translation server's locale and derives the rest from it.
 * baslat sets that locale at start from the saved setting, an argument or the device, and ayarla
 * changes and saves it later. sunucu turns a server message into text: it translates the key of a
 * piece first and fills in the arguments afterwards, because the tables hold the text with its
 * placeholders still in it.
 */
#include "scripts/ui/dil.h"

#include <cmath>

#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "engine/ui/text_case.h"
#include "scripts/core/profile.h"
#include "scripts/ui/ui.h"

namespace {

// An argument as the servers mean it: whole numbers without a fraction ("3", not "3.0").
std::string arg_text(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    const double x = v.get<double>();
    // Below 1e15 the cast to long long cannot overflow: 3.0 gives "3", while 2.5 goes on to dump.
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<long long>(x));
    return v.dump();
  }
  return v.dump();
}

// Puts the arguments into the positional placeholders {0}, {1}, ...; a placeholder with no
// argument stays as it is.
std::string fill(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      std::size_t close = text.find('}', i + 1);
      if (close != std::string::npos && close > i + 1) {
        const std::string inner = text.substr(i + 1, close - i - 1);
        // Three digits at most, so stoul cannot overflow, and the test on close has ruled out an
        // empty number. With the arguments "3" and "7", "{1}/{0}" gives "7/3".
        bool digits = inner.size() <= 3;
        for (char c : inner) digits = digits && c >= '0' && c <= '9';
        if (digits) {
          const std::size_t n = std::stoul(inner);
          if (n < args.size()) {
            out += args[n];
            // Going on after the brace means an inserted argument is not searched for placeholders
            // itself.
            i = close + 1;
            continue;
          }
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

std::string Dil::kod() {
  const std::string& loc = eng::TranslationServer::get().get_locale();
  const std::string two = loc.substr(0, 2);
  return two == "tr" || two == "en" ? two : "en";
}

std::string Dil::t(std::string_view s) { return eng::tr(s); }

std::string Dil::cihaz_dili() {
  // Turkish devices get Turkish; every other language gets English.
  return eng::OS::singleton().get_locale_language() == "tr" ? "tr" : "en";
}

void Dil::baslat(const Profile& profile) {
  std::string d;
  // operator[] on a const object needs the key to exist, so contains is asked first.
  if (profile.settings.is_object() && profile.settings.contains("dil") && profile.settings["dil"].is_string())
    d = profile.settings["dil"].get<std::string>();
  for (const auto& a : eng::UserArgs::raw_user_args())
    if (a.rfind("dil=", 0) == 0) d = a.substr(4);
  // Checked after both sources: an argument such as dil=de replaces a saved "en" and then leads to
  // the device language.
  if (d != "tr" && d != "en") d = cihaz_dili();
  eng::TranslationServer::get().set_locale(d);
}

void Dil::ayarla(Profile& profile, const std::string& d) {
  // Unlike at start, an unknown code changes nothing and saves nothing.
  if (d != "tr" && d != "en") return;
  profile.settings["dil"] = d;
  profile.save();
  // Labels showing a fixed text follow the locale change at once.
  eng::TranslationServer::get().set_locale(d);
  // The new texts have other widths: every fitted label is fitted again.
  if (eng::SceneTree* tree = eng::SceneTree::current()) UI::sigdir_hepsi(tree->get_root());
}

std::string Dil::buyuk(std::string_view s) {
  return eng::text_to_upper(s, tr_mi() ? eng::CaseRules::TURKISH : eng::CaseRules::DEFAULT);
}

std::string Dil::sunucu(const Json& d, const std::string& alan) {
  if (!d.is_object()) return "";
  const std::string k = alan + "_k";
  // A filled piece list wins over the plain text, even if its pieces are all of a kind that is
  // skipped; the result is then empty.
  if (d.contains(k) && d[k].is_array() && !d[k].empty()) {
    std::string out;
    bool first = true;
    for (const auto& piece : d[k]) {
      std::string text;
      if (piece.is_array() && !piece.empty()) {
        std::string key = piece[0].is_string() ? piece[0].get<std::string>() : arg_text(piece[0]);
        std::vector<std::string> args;
        if (piece.size() > 1 && piece[1].is_array())
          for (const auto& a : piece[1]) args.push_back(arg_text(a));
        text = fill(t(key), args);
      } else if (piece.is_string()) {
        text = t(piece.get<std::string>());
      } else {
        continue;
      }
      // The space goes before a piece that follows an accepted one, so skipped pieces leave no
      // double spaces.
      if (!first) out += ' ';
      out += text;
      first = false;
    }
    return out;
  }
  if (d.contains(alan) && d[alan].is_string()) return t(d[alan].get<std::string>());
  return "";
}
