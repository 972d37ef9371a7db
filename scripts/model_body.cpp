#include "scripts/model_body.h"

// Stand-in: there are no clips or body models to read yet; the cache is simply marked ready.
void ModelBody::onbellek_hazirla() { hazir_.store(true); }
