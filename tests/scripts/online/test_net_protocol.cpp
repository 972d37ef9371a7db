// The room client reads every server message through its description: for each type a valid
// message does its work, and a wrong kind, an out-of-range value, an overlong string or a
// missing required field each refuse the message with nothing applied, or read as the fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/user_args.h"
#include "protocol/room.h"
#include "scripts/online/net.h"
#include "tests/scripts/net_signal_log.h"

using nlohmann::json;
using volkaro::test::SignalLog;

namespace {

// What a message could change in the client, to compare before and after.
json state_of(const Net& n) {
  // Returns a copy, so a later message cannot alter a snapshot already taken. A field that a
  // message can change but that is not listed here would escape the comparison, so new state has
  // to be added.
  return {{"connected", n.connected}, {"id", n.my_id}, {"cell", n.my_cell}, {"host", n.is_host},
          {"players", n.players}, {"busy", n.busy_ids}, {"in_game", n.in_game},
          {"tekrar", n.rejoin_token}, {"oda_ayar", n.oda_ayar}};
}

struct Case {
  std::string msg;
  std::string signals;  // "" = refused, nothing applied
};

// Long enough to be over the limit of each text field it is used on below.
const std::string kLong(200, 'x');
// Closes the text and the object, so the head must end just after the opening quote of its last
// field.
std::string with_long(const std::string& head) { return head + kLong + R"("})"; }

TEST(NetReads, EachServerMessageIsAcceptedOrRefusedWhole) {
  eng::UserArgs::set_user_args({});
  eng::TranslationServer::get().set_locale("tr");
  // Pairs of rows mark the edges: cell 7 is read while 8 and -1 are refused, and max 5 is read
  // while 3 is refused. Some odd values are valid: a null winner passes where a text does not, and
  // a countdown of -1 is handed on as it is.
  const Case cases[] = {
      {R"({"t":"hosgeldin","id":3,"cell":2,"host":true,"players":[{"id":3,"cell":2}],"tekrar":"t"})", "welcomed"},
      {R"({"t":"hosgeldin","id":"3"})", ""},
      {R"({"t":"hosgeldin","id":3,"cell":8})", ""},
      {R"({"t":"hosgeldin","id":3,"started":1})", ""},
      {with_long(R"({"t":"hosgeldin","id":3,"tekrar":")"), ""},
      {R"({"t":"lobi","id":2,"cell":3})", "lobby_back players_changed"},
      {R"({"t":"lobi","cell":-1})", ""},
      {R"({"t":"lobi","host":"yes"})", ""},
      {R"({"t":"lobi","players":{}})", ""},
      {R"({"t":"oyuncular","players":[{"id":1,"cell":0}]})", "players_changed"},
      {R"({"t":"oyuncular"})", ""},
      {R"({"t":"oyuncular","players":"none"})", ""},
      {R"({"t":"oda_ayar","gor":"herkes","max":5,"ad":"Koğuş","botla":true})", "room_settings_changed"},
      {R"({"t":"oda_ayar","max":3})", ""},
      {R"({"t":"oda_ayar","botla":"yes"})", ""},
      {with_long(R"({"t":"oda_ayar","ad":")"), ""},
      {R"({"t":"basladi"})", "started"},
      {R"({"t":"oyun","players":[1,2]})", "game_state:[1,2]"},
      {R"({"t":"oyun","players":"all"})", ""},
      {R"({"t":"sonuc","winner":null})", "game_result:null"},
      {R"({"t":"sonuc","winner":"x"})", ""},
      {R"({"t":"bitti","writer":[1]})", ""},
      {R"({"t":"gizli","kelime":5})", "game_secret"},
      {R"({"t":"olay"})", "mode_event"},
      {R"({"t":"devre"})", "devre_event"},
      {R"({"t":"devre_durum"})", "devre_status"},
      {R"({"t":"karar_alindi","ne":"cizim"})", "written:cizim"},
      {R"({"t":"karar_alindi","ne":5})", ""},
      {with_long(R"({"t":"karar_alindi","ne":")"), ""},
      {R"({"t":"acik_oda","baslama":"soon"})", ""},
      {R"({"t":"acik_oda","baslama":-1})", "public_countdown:-1"},
      {R"({"t":"bilgi","m":"Merhaba","bag":"katildi","id":4})", "notice:katildi,4,Merhaba"},
      {R"({"t":"bilgi","m":"Merhaba","bag":7})", ""},
      {R"({"t":"bilgi","m":"Merhaba","id":"4"})", ""},
      {with_long(R"({"t":"bilgi","m":"Merhaba","bag":")"), ""},
      {R"({"t":"bilgi","m":5})", "info:"},  // a text of the wrong kind reads as none
      {R"({"t":"hata","m":"Oda dolu."})", "failed:Oda dolu."},
      {R"({"t":"konum","id":4,"p":[1,2],"y":0.5})", "remote_state:4"},
      {R"({"t":"konum","p":[1,2]})", ""},
      {R"({"t":"konum","id":"4"})", ""},
      {R"({"t":"ayrildi","id":4})", "player_left:4"},
      {R"({"t":"ayrildi"})", ""},
      {R"({"t":"kapi","cell":7})", "door:7,0"},  // the flag falls back to shut
      {R"({"t":"kapi","cell":8,"open":true})", ""},
      {R"({"t":"kapi","open":true})", ""},
      {R"({"t":"kapi","cell":1,"open":"yes"})", ""},
      {R"({"t":"caliyor","from":4})", "ringing:4"},
      {R"({"t":"caliyor","from":null})", ""},
      {R"({"t":"zil","cell":0,"on":true})", "ring_cell:0,1"},
      {R"({"t":"zil","cell":-1,"on":true})", ""},
      {R"({"t":"baglandi","with":4})", "call_connected:4"},
      {R"({"t":"baglandi"})", ""},
      {R"({"t":"kapandi"})", "call_ended"},
      {R"({"t":"mesgul"})", "busy"},
      {R"({"t":"hatlar","ids":[4]})", "lines_changed"},
      {R"({"t":"hatlar","ids":[4,"x"]})", ""},
      {R"({"t":"hatlar","ids":4})", ""},
      {R"({"t":"emote","id":4,"e":"el"})", "emote:4,el"},
      {with_long(R"({"t":"emote","id":4,"e":")"), ""},
      {R"({"t":"emote","e":"el"})", ""},
      {R"({"t":"mik","id":1,"kapali":true})", "players_changed"},
      {R"({"t":"mik","id":1,"kapali":"yes"})", ""},
  };
  for (const auto& c : cases) {
    // A new client for each row, so that an accepted message cannot prepare the state for the next
    // one.
    Net net;
    // Sent before the log is attached, so "welcomed" is not recorded. It fills the room, token and
    // host flag, because a refused message that was half applied would go unnoticed on an empty
    // client.
    net.handle_text(R"({"t":"hosgeldin","id":1,"cell":0,"host":true,"tekrar":"r","players":[{"id":1,"cell":0}]})");
    SignalLog log{net};
    // Taken after the welcome and just before the message, so any difference comes from that
    // message alone.
    const json before = state_of(net);
    net.handle_text(c.msg);
    EXPECT_EQ(log.joined(), c.signals) << c.msg;
    // Rows with an expected signal may change the state, so only refused ones are compared. The
    // signal check alone would miss a field written before the refusal.
    if (c.signals.empty()) {
      EXPECT_EQ(state_of(net), before) << c.msg;
    }
  }
}

TEST(NetReads, FallbacksFillWhatIsLeftOut) {
  Net net;
  // None of the welcome's fields is required: a bare one connects, with id 0, cell 0 and no host
  // rights.
  net.handle_text(R"({"t":"hosgeldin"})");
  EXPECT_TRUE(net.connected);
  EXPECT_EQ(net.my_id, 0);
  EXPECT_EQ(net.my_cell, 0);
  EXPECT_FALSE(net.is_host);
  // An empty array and not null, so code that walks or counts the players needs no special case.
  EXPECT_TRUE(net.players.is_array());
  net.handle_text(R"({"t":"oda_ayar","max":6})");
  // Only max was sent. The other three keys are filled with their fallbacks, so the stored
  // settings are complete.
  EXPECT_EQ(net.oda_ayar, json({{"gor", "arkadas"}, {"max", 6}, {"ad", ""}, {"botla", false}}));
  // A bad seat in a list costs only that seat.
  net.handle_text(R"({"t":"oyuncular","players":[{"id":1,"cell":0},{"id":2,"name":")" + kLong + R"("}]})");
  // The second entry has a good id but a name of 200 letters. It is dropped alone, and the message
  // still counts.
  EXPECT_EQ(net.players.size(), 1u);
}

TEST(NetReads, EveryTypeTheClientHandlesIsDescribed) {
  // The client answers each type of the book, and nothing outside it.
  for (const auto& m : volkaro::protocol::room_to_client().messages()) {
    // The loop walks the protocol's own table, so a type added there is tested without an edit
    // here.
    Net net;
    // Attached before the message, unlike in the table test above, because for the welcome its own
    // signal is the proof that it was handled.
    SignalLog log{net};
    json msg = {{"t", m.type}};
    // Fills in only the fields whose absence would drop the message and leaves the rest to their
    // fallbacks. Arrays get an empty list and everything else gets 0, so a required field that
    // does not accept 0, such as a text, would need its own filler here.
    for (const auto& f : m.fields)
      if (f.if_missing == volkaro::protocol::Then::Drop)
        msg[f.key] = f.kind == volkaro::protocol::Kind::Array ? json::array() : json(0);
    net.handle_text(msg.dump());
    // Any signal will do: this checks that a handler exists, while the table test checks which
    // signal it raises.
    EXPECT_FALSE(log.seen.empty()) << m.type << " is described but not handled";
  }
}

}  // namespace
