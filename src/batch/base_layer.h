// The background of the report's maps: coastlines and national borders from
// Natural Earth's public-domain 1:50m countries (converted into
// base_layer_data.inc by scripts/base_layer.py), drawn clipped to the map.
#pragma once

#include <string>
#include <vector>

#include "report_parts.h"

namespace fsf::batch::report {

// Maps degrees to pixels for a map of a region. Longitude is scaled by the
// cosine of the middle latitude, so that a kilometre east is as long as one
// north, and the region is centred in the box it is given.
struct MapFrame {
    double west, east, south, north;
    Scale x, y;
};
MapFrame map_frame(double west, double east, double south, double north, double left, double top,
                   double width, double height);

// The coastlines and borders inside the frame as SVG, clipped to it. `id`
// names the clip path and must be unique for each map on a page.
std::string base_layer(const MapFrame& frame, const std::string& id);

// A line of the base layer, in degrees east and north.
struct BaseLine {
    bool border;  // true for a border between countries, false for a coast
    std::vector<std::pair<double, double>> points;
};
const std::vector<BaseLine>& base_lines();

}  // namespace fsf::batch::report
