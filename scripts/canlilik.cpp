#include "scripts/canlilik.h"

// The face rig is not built yet: every model declines.
bool Canlilik::kur(ModelBody*, eng::Skeleton3D*) { return false; }
