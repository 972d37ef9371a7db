#pragma once
// Small tween helpers shared by the toolkit's animated widgets: opacity, scale, turn and position
// of a control as tweenable properties.
#include <memory>

#include "engine/core/tween.h"
#include "engine/ui/control.h"

namespace anim {

inline void set_alpha(eng::CanvasItem* c, float a) {
  eng::Color m = c->get_modulate();
  m.a = a;
  c->set_modulate(m);
}

inline eng::PropertyTweener<float>* alpha(const std::shared_ptr<eng::Tween>& tw, eng::CanvasItem* c, float to,
                                          double s) {
  return tw->tween_property<float>([c] { return c->get_modulate().a; }, [c](const float& a) { set_alpha(c, a); },
                                   to, s);
}

inline eng::PropertyTweener<eng::Vec2>* scale(const std::shared_ptr<eng::Tween>& tw, eng::Control* c, eng::Vec2 to,
                                              double s) {
  return tw->tween_property<eng::Vec2>([c] { return c->get_scale(); },
                                       [c](const eng::Vec2& v) { c->set_scale(v); }, to, s);
}

inline eng::PropertyTweener<float>* turn(const std::shared_ptr<eng::Tween>& tw, eng::Control* c, float to,
                                         double s) {
  return tw->tween_property<float>([c] { return c->get_rotation(); }, [c](const float& r) { c->set_rotation(r); },
                                   to, s);
}

// Eased out along a named curve.
template <class T>
T* out(T* t, eng::Trans tr) {
  t->set_trans(tr);
  t->set_ease(eng::Ease::OUT);
  return t;
}

// Keeps the pivot at the control's centre through every resize.
inline void pivot_centre(eng::Control* c) {
  c->set_pivot_offset(c->get_size() / 2.0f);
  c->resized.connect(c, [c] { c->set_pivot_offset(c->get_size() / 2.0f); });
}

}  // namespace anim
