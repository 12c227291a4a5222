// Antialiased shape coverage for the drawings: polygons, discs, rounded rectangles, lines.
#pragma once
#include <vector>

#include "image.h"

namespace ag {

struct Pt {
  float x, y;
};

// Adds the coverage of a filled polygon (even-odd rule, 4 x 4 samples a pixel), clamped to 1.
void fill_polygon(Map& m, const std::vector<Pt>& poly, float amount = 1);
// Signed distance to a rounded rectangle centred on (cx, cy) with half sizes (hx, hy).
float sd_roundrect(float x, float y, float cx, float cy, float hx, float hy, float r);
// Distance from p to the segment a-b.
float dist_segment(Pt p, Pt a, Pt b);
// Adds a line of the given width with soft ends and edges.
void draw_line(Map& m, Pt a, Pt b, float width, float amount = 1);
// Adds a disc with an antialiased edge.
void fill_disc(Map& m, float cx, float cy, float r, float amount = 1);
// A regular star with n points.
std::vector<Pt> star(float cx, float cy, float r_out, float r_in, int n, float rot);

}  // namespace ag
