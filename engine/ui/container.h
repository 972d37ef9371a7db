#pragma once
// Containers place their children: a sort runs (deferred, once a frame, or by flush_layout) when
// children change, when a child's minimum size changes and when the container is resized.
#include <vector>

#include "engine/ui/control.h"

namespace eng {

class Container : public Control {
 public:
  Container();
  ~Container() override;
  void queue_sort();
  bool is_sort_queued() const { return sort_queued_; }
  void sort_now();
  // Places a child in `rect` by its size flags (fill, or shrink to begin / centre / end).
  void fit_child_in_rect(Control* child, const Rect2& rect);
  // Visible control children, in order.
  std::vector<Control*> get_sortable_children() const;

  Signal<> pre_sort_children;
  Signal<> sort_children;

 protected:
  virtual void _sort_children() {}
  // Places a child exactly (no size flags).
  void set_child_rect(Control* child, const Rect2& rect);
  void _children_changed() override;
  void _resized() override { queue_sort(); }

 private:
  friend void flush_layout();
  bool sort_queued_ = false;
};

}  // namespace eng
