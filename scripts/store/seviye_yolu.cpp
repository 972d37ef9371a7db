#include "scripts/store/seviye_yolu.h"

#include "engine/ui/button.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui.h"

void SeviyeYolu::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  if (_kok) return;
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, "SEVİYE YOLU", "liderlik");
  _kok = k.kok;
  eng::Ref<SeviyeYolu> self(this);
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  Ekran::intro(_kok, k.govde);
}

void SeviyeYolu::_close() {
  if (!_kok || is_queued_for_deletion()) return;
  eng::Ref<SeviyeYolu> self(this);
  Ekran::outro(_kok, [self] {
    if (!self) return;
    self->closed.emit();
    self->queue_free();
  });
}
