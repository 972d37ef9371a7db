/*
 * Records notification requests in public containers and answers through signals, without calling
 * any system service. The planned map holds the current state by id, while the two logs keep the
 * history of calls.
 */
#include "engine/os/notification_scheduler.h"

#include "engine/core/tree.h"
#include "engine/os/os.h"

namespace eng {

namespace {
int g_review_requests = 0;
}

bool NotificationScheduler::is_available() { return OS::singleton().is_mobile(); }

void NotificationScheduler::initialize() {
  auto done = [this] {
    // Several initialize calls can queue before the frame ends; this check lets the signal fire
    // once.
    if (initialized_) return;
    initialized_ = true;
    initialization_completed.emit();
  };
  if (SceneTree* t = get_tree()) {
    // The node may be freed before the deferred call runs.
    std::weak_ptr<void> alive = alive_token();
    t->call_deferred([alive, done] {
      if (!alive.expired()) done();
    });
  } else {
    done();
  }
}

void NotificationScheduler::create_notification_channel(const NotificationChannel& channel) {
  for (NotificationChannel& c : channels) {
    if (c.id == channel.id) {
      // Overwriting in place keeps the channel's position in the list.
      c = channel;
      return;
    }
  }
  channels.push_back(channel);
}

void NotificationScheduler::request_post_notifications_permission() {
  ++permission_requests;
  // A grant is never withdrawn here: with grant_on_request false, an earlier grant is still
  // reported as true.
  if (grant_on_request) permission_granted = true;
  post_notifications_permission_answered.emit(permission_granted);
}

void NotificationScheduler::schedule(const NotificationRecord& record) {
  planned[record.id] = record;
  // Scheduling id 7 twice leaves one planned entry but two log entries.
  scheduled_log.push_back(record);
}

void NotificationScheduler::cancel(int id) {
  // Erasing an unknown id does nothing, yet the call is still logged.
  planned.erase(id);
  cancelled_log.push_back(id);
}

bool StoreReview::request_review() {
  ++g_review_requests;
  return false;
}

int StoreReview::request_count() { return g_review_requests; }

void StoreReview::reset() { g_review_requests = 0; }

}  // namespace eng
