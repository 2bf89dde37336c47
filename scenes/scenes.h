// The six scenes, called by the driver in this order, and the drawing routines that
// belong to them.
#pragma once

#include <cstdint>

void LogoScene();
void MosaicScene();
void DisplaceScene();
void TitleBarsScene();
void TextViewerScene();
void CreditsScene();

// Logo scene.
void ZoomBlit(int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t dst_x, int16_t dst_y, double scale_x,
              double scale_y);
void BlurNonZeroPixels(uint8_t* page);

// Mosaic scene: one step, SourcePage into WorkPage in blocks of (w + 1) x (h + 1).
void DrawMosaicStep(int16_t w, int16_t h, int16_t step);

// Displacement scene: frame k (1..20) into ComposePage.
void DisplaceFrame(int16_t k);

// Bitmap font.
void DrawGlyph(uint8_t key, int font_x, int font_y, int width, int height, int x, int y, const uint8_t* font_page,
               uint8_t* target_page);
void DrawTextLine(int n, int x, int y);

// Text viewer.
void LoadViewerText();
void TextViewerFrame();
