#pragma once
// The UI toolkit's shared switches. Stand-in: only the interface-sound switch the sound library
// reads; the builders come with the toolkit's own unit of work.
class UI {
 public:
  UI() = delete;
  // While false the sound library's interface sounds play nothing.
  static inline bool ses_acik = true;
};
