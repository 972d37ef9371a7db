/*
 * Translates the engine's input events into the flat form controls take, by trying each known
 * event class in turn. Mouse, touch, key and typed-text events become a new GuiEvent, an event
 * that already is one is copied through, and other kinds give an empty result.
 */
#include "engine/ui/gui_event.h"

#include "engine/input/input_events.h"

namespace eng {

std::optional<GuiEvent> to_gui_event(const InputEvent& ev) {
  if (auto* g = dynamic_cast<const GuiEvent*>(&ev)) return *g;
  std::optional<GuiEvent> out;
  // Writes through `out`, so a branch must have filled it first.
  auto mods = [&](const InputEventWithModifiers& m) {
    out->shift = m.shift_pressed;
    out->ctrl = m.ctrl_pressed;
    out->alt = m.alt_pressed;
  };
  if (auto* mb = dynamic_cast<const InputEventMouseButton*>(&ev)) {
    out = GuiEvent::mouse_button(mb->position, mb->button_index, mb->pressed);
    // The factory's own mask knows just the pressed button; the event's mask replaces it, so other
    // held buttons are not lost.
    out->button_mask = mb->button_mask;
    out->double_click = mb->double_click;
    out->factor = mb->factor;
    out->canceled = mb->canceled;
    mods(*mb);
  } else if (auto* mm = dynamic_cast<const InputEventMouseMotion*>(&ev)) {
    out = GuiEvent::mouse_motion(mm->position, mm->relative, mm->button_mask);
    mods(*mm);
  } else if (auto* st = dynamic_cast<const InputEventScreenTouch*>(&ev)) {
    out = GuiEvent::touch(st->index, st->position, st->pressed);
    out->double_click = st->double_tap;
    out->canceled = st->canceled;
  } else if (auto* sd = dynamic_cast<const InputEventScreenDrag*>(&ev)) {
    out = GuiEvent::drag(sd->index, sd->position, sd->relative);
  } else if (auto* k = dynamic_cast<const InputEventKey*>(&ev)) {
    out = GuiEvent::key(int(k->keycode), k->pressed, k->ctrl_pressed, k->shift_pressed);
    out->echo = k->echo;
    out->alt = k->alt_pressed;
  } else if (auto* t = dynamic_cast<const InputEventText*>(&ev)) {
    out = GuiEvent::typed(t->text);
  }
  if (out) out->synthetic = ev.synthetic;
  return out;
}

}  // namespace eng
