#pragma once
// Text pictures for the world's 3D labels, drawn on the CPU with the interface's fonts: the renderer
// itself knows no fonts, so a program that shows 3D labels installs this once.
#include "engine/render/image.h"
#include "engine/render/label3d.h"

namespace eng {

// The label's text at its size, with its outline, on a transparent picture (straight alpha).
Image rasterize_label_text(const LabelRasterRequest& request);

// Makes every Label3D draw its text through rasterize_label_text.
void install_label3d_text();

}  // namespace eng
