#include "scripts/store/gorevler.h"

#include "engine/ui/button.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui.h"

void Gorevler::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  if (_kok) return;
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, tab == 1 ? "BAŞARIMLAR" : "GÖREVLER", tab == 1 ? "basarim" : "gorev");
  _kok = k.kok;
  eng::Ref<Gorevler> self(this);
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  Ekran::intro(_kok, k.govde);
}

void Gorevler::_close() {
  if (!_kok || is_queued_for_deletion()) return;
  eng::Ref<Gorevler> self(this);
  Ekran::outro(_kok, [self] {
    if (!self) return;
    self->closed.emit();
    self->queue_free();
  });
}
