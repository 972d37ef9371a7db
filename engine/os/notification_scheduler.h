#pragma once
// The phone's local-notification scheduler, as this platform offers it: nothing is ever shown.
// It answers as the phone service does (initialisation that completes, a permission that can be
// asked for, channels, planned and cancelled notifications, the badge) and remembers everything
// it was asked, so the code that plans reminders can be tested on a desktop.
//
// is_available() says whether the system has a scheduler at all: only phone systems do.
#include <map>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace eng {

struct NotificationRecord {
  int id = 0;
  std::string channel_id;
  std::string title;
  std::string content;
  std::string small_icon_name;
  int delay_seconds = 0;
};

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
};

class NotificationScheduler : public Node {
 public:
  static bool is_available();

  // Completes on the next frame (at once outside a scene tree) with initialization_completed.
  void initialize();
  bool is_initialized() const { return initialized_; }
  Signal<> initialization_completed;

  void create_notification_channel(const NotificationChannel& channel);
  bool has_post_notifications_permission() const { return permission_granted; }
  // The answer is `grant_on_request`; reported through post_notifications_permission_answered.
  void request_post_notifications_permission();
  Signal<bool> post_notifications_permission_answered;

  // Replaces a planned notification with the same id.
  void schedule(const NotificationRecord& record);
  void cancel(int id);
  void set_badge_count(int count) { badge_count = count; }

  // --- what it was asked (and what it answers) ---------------------------------------------------
  bool permission_granted = false;
  bool grant_on_request = true;
  int permission_requests = 0;
  int badge_count = 0;
  std::vector<NotificationChannel> channels;
  std::map<int, NotificationRecord> planned;  // by id
  std::vector<NotificationRecord> scheduled_log;
  std::vector<int> cancelled_log;

 private:
  bool initialized_ = false;
};

// The store's in-app review request: no store on this platform, so it is absent and a request
// does nothing (it is counted).
class StoreReview {
 public:
  static bool is_available() { return false; }
  // False: nothing was shown.
  static bool request_review();
  static int request_count();
  static void reset();
};

}  // namespace eng
