// Room-server messages: what the room client does with each one the server sends. Each message
// is read once through its description in protocol/room.cpp, where it enters: a malformed
// message is dropped with one warning and changes nothing, a malformed player entry costs only
// that entry, so the handlers below and every listener can trust what they are given.
#include <unordered_map>

#include "engine/core/log.h"
#include "protocol/room.h"
#include "scripts/ui/dil.h"
#include "scripts/online/net.h"

namespace {

using Json = nlohmann::json;
namespace proto = volkaro::protocol;

void protocol_log(const std::string& line) { ENG_WARN("{}", line); }

}  // namespace

void Net::use_protocol_log() { proto::set_misfit_sink(&protocol_log); }

// Each handler gets the message as its description read it: described fields are there with the
// right kind (or left out where the description allows), integers are integers.
const std::unordered_map<std::string, Net::Handler>& Net::handlers() {
  static const std::unordered_map<std::string, Handler> table = {
      {"hosgeldin", [](Net& n, const Json& d) {
         n.connected = true;
         n.connecting_ = false;
         n.my_id = d["id"];
         n.my_cell = d["cell"];
         n.is_host = d["host"];
         n.players = d["players"];
         n.rejoin_token = d.value("tekrar", n.rejoin_token);
         n.rejoin_left_ = 0.0;
         if (d["geri"].get<bool>()) {
           n.rejoined.emit();
           return;
         }
         n.in_game = d["started"];
         n.welcomed.emit();
         if (n.in_game) n.started.emit();
       }},
      {"lobi", [](Net& n, const Json& d) {
         n.my_id = d.value("id", n.my_id);
         n.my_cell = d.value("cell", n.my_cell);
         n.is_host = d.value("host", n.is_host);
         if (d.contains("players")) n.players = d["players"];
         n.in_game = false;
         n.lobby_back.emit();
         n.players_changed.emit();
       }},
      {"oyuncular", [](Net& n, const Json& d) {
         n.players = d["players"];
         for (const auto& p : n.players)
           if (p["id"].get<int>() == n.my_id) n.is_host = p.value("host", false);
         n.players_changed.emit();
       }},
      {"oda_ayar", [](Net& n, const Json& d) {
         n.oda_ayar = {{"gor", d["gor"]}, {"max", d["max"]}, {"ad", d["ad"]}, {"botla", d["botla"]}};
         n.room_settings_changed.emit();
       }},
      {"basladi", [](Net& n, const Json&) {
         n.in_game = true;
         n.started.emit();
       }},
      {"oyun", [](Net& n, const Json& d) { n.game_state.emit(d); }},
      {"sonuc", [](Net& n, const Json& d) { n.game_result.emit(d); }},
      {"bitti", [](Net& n, const Json& d) {
         n.in_game = false;
         n.game_over.emit(d);
       }},
      {"gizli", [](Net& n, const Json& d) { n.game_secret.emit(d); }},
      {"olay", [](Net& n, const Json& d) { n.mode_event.emit(d); }},
      {"devre", [](Net& n, const Json& d) { n.devre_event.emit(d); }},
      {"devre_durum", [](Net& n, const Json& d) { n.devre_status.emit(d); }},
      {"karar_alindi", [](Net& n, const Json& d) { n.written.emit(d["ne"].get<std::string>()); }},
      {"acik_oda", [](Net& n, const Json& d) { n.public_countdown.emit(d["baslama"].get<int>()); }},
      {"bilgi", [](Net& n, const Json& d) {
         const std::string text = Dil::sunucu(d);
         if (d.contains("bag")) {
           n.notice.emit(d["bag"].get<std::string>(), d["id"].get<int>(), text);
         } else {
           n.info.emit(text);
         }
       }},
      {"hata", [](Net& n, const Json& d) {
         n.got_hata_ = true;
         n.failed.emit(Dil::sunucu(d));
       }},
      {"konum", [](Net& n, const Json& d) { n.remote_state.emit(d["id"].get<int>(), d); }},
      {"ayrildi", [](Net& n, const Json& d) { n.player_left.emit(d["id"].get<int>()); }},
      {"kapi", [](Net& n, const Json& d) { n.door.emit(d["cell"].get<int>(), d["open"].get<bool>()); }},
      {"caliyor", [](Net& n, const Json& d) { n.ringing.emit(d["from"].get<int>()); }},
      {"zil", [](Net& n, const Json& d) { n.ring_cell.emit(d["cell"].get<int>(), d["on"].get<bool>()); }},
      {"baglandi", [](Net& n, const Json& d) { n.call_connected.emit(d["with"].get<int>()); }},
      {"kapandi", [](Net& n, const Json&) { n.call_ended.emit(); }},
      {"mesgul", [](Net& n, const Json&) { n.busy.emit(); }},
      {"hatlar", [](Net& n, const Json& d) {
         n.busy_ids = d["ids"].get<std::vector<int>>();
         n.lines_changed.emit();
       }},
      {"emote", [](Net& n, const Json& d) { n.emote.emit(d["id"].get<int>(), d["e"].get<std::string>()); }},
      {"mik", [](Net& n, const Json& d) {
         const int id = d["id"];
         for (auto& p : n.players)
           if (p["id"].get<int>() == id) p["mk"] = d["kapali"];
         n.players_changed.emit();
       }},
  };
  return table;
}

void Net::handle_message(const Json& msg) {
  const std::string t = proto::Book::type_of(msg);
  auto h = handlers().find(t);
  if (h == handlers().end()) return;  // no type, or one this client does not know
  std::string why;
  auto d = proto::room_to_client().read(msg, &why);
  if (!d) {
    ENG_WARN("room server: malformed \"{}\" message dropped ({})", t, why);
    return;
  }
  h->second(*this, *d);
}
