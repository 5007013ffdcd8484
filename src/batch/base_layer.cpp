#include "base_layer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <tuple>

namespace fsf::batch::report {

namespace {

const char kData[] =
#include "base_layer_data.inc"
    ;

// The data has one line of text per line on the map, "C 1234,5678 3,-2 ...":
// C for a coast or B for a border, then the first point in full and each
// further point as its offset from the one before, all in hundredths of a
// degree east and north. Offsets keep the embedded data small.
std::vector<BaseLine> decoded(std::string_view data) {
    std::vector<BaseLine> lines;
    while (!data.empty()) {
        const std::size_t end = std::min(data.find('\n'), data.size());
        std::string_view line = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        if (line.size() < 3) continue;
        BaseLine out;
        out.border = line[0] == 'B';
        long x = 0, y = 0;
        bool first = true;
        const char* at = line.data() + 2;
        const char* stop = line.data() + line.size();
        while (at < stop) {
            long dx = 0, dy = 0;
            auto [comma, e1] = std::from_chars(at, stop, dx);
            if (e1 != std::errc{} || comma == stop || *comma != ',') break;
            auto [next, e2] = std::from_chars(comma + 1, stop, dy);
            if (e2 != std::errc{}) break;
            x = first ? dx : x + dx;
            y = first ? dy : y + dy;
            first = false;
            out.points.emplace_back(x / 100.0, y / 100.0);
            at = next < stop ? next + 1 : stop;
        }
        if (out.points.size() >= 2) lines.push_back(std::move(out));
    }
    return lines;
}

}  // namespace

const std::vector<BaseLine>& base_lines() {
    static const std::vector<BaseLine> lines = decoded(std::string_view(kData, sizeof kData - 1));
    return lines;
}

MapFrame map_frame(double west, double east, double south, double north, double left, double top,
                   double width, double height) {
    const double stretch = std::cos((south + north) / 2 * kPi / 180);
    const double span_x = (east - west) * stretch, span_y = north - south;
    // Use the same degrees of latitude per pixel on both axes.
    const double per_pixel = std::max(span_x / width, span_y / height);
    const double used_w = span_x / per_pixel, used_h = span_y / per_pixel;
    const double x0 = left + (width - used_w) / 2, y0 = top + (height - used_h) / 2;
    return {west,
            east,
            south,
            north,
            Scale{west, east, x0, x0 + used_w},
            Scale{south, north, y0 + used_h, y0}};
}

std::string base_layer(const MapFrame& f, const std::string& id) {
    // Keep points just outside the frame, so that the piece of line crossing
    // the edge is still drawn; the clip path cuts it at the edge.
    const double margin_x = (f.east - f.west) * 0.1, margin_y = (f.north - f.south) * 0.1;
    auto inside = [&](std::pair<double, double> p) {
        return p.first >= f.west - margin_x && p.first <= f.east + margin_x &&
               p.second >= f.south - margin_y && p.second <= f.north + margin_y;
    };
    std::string coast, border;
    for (const BaseLine& line : base_lines()) {
        std::string& d = line.border ? border : coast;
        const auto& pts = line.points;
        bool drawing = false;
        double last_x = 0, last_y = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const bool wanted = inside(pts[i]) || (i > 0 && inside(pts[i - 1])) ||
                                (i + 1 < pts.size() && inside(pts[i + 1]));
            if (!wanted) {
                drawing = false;
                continue;
            }
            const double px = f.x(pts[i].first), py = f.y(pts[i].second);
            // Points within a pixel of the previous one add nothing to the
            // picture, only to the page's size.
            const bool last = i + 1 == pts.size() || !inside(pts[i + 1]);
            if (drawing && !last && std::hypot(px - last_x, py - last_y) < 1.0) continue;
            d += (drawing ? "L" : "M") + fixed(px, 1) + " " + fixed(py, 1);
            drawing = true;
            last_x = px;
            last_y = py;
        }
    }
    const double w = f.x.to - f.x.from, h = f.y.from - f.y.to;
    std::string s = "<defs><clipPath id=\"" + id + "\"><rect x=\"" + fixed(f.x.from, 1) +
                    "\" y=\"" + fixed(f.y.to, 1) + "\" width=\"" + fixed(w, 1) + "\" height=\"" +
                    fixed(h, 1) + "\"/></clipPath></defs>";
    s += "<g class=\"base-layer\" clip-path=\"url(#" + id + ")\">";
    // Draw dark lines on a pale halo so that they stay visible over both dark
    // and light raster colours.
    for (const auto& [d, kind, dashes] :
         {std::tuple{&coast, "coast", ""},
          std::tuple{&border, "border", " stroke-dasharray=\"5 3\""}}) {
        if (d->empty()) continue;
        s += "<path class=\"halo\" d=\"" + *d +
             "\" fill=\"none\" stroke=\"#fff\" stroke-opacity=\"0.6\" stroke-width=\"2.6\"/>";
        s += "<path class=\"" + std::string(kind) + "\" d=\"" + *d +
             "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"" + dashes + "/>";
    }
    return s + "</g>";
}

}  // namespace fsf::batch::report
