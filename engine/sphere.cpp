#include "sphere.h"

#include <cmath>
#include <numbers>

namespace stand_in {

namespace {

constexpr double kRadian = std::numbers::pi / 180.0;

struct Vector {
    double x, y, z;
};

Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector operator*(double s, Vector a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(Vector a, Vector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vector a) { return std::sqrt(dot(a, a)); }

Vector unit_vector(Position p) {
    const double lat = p.latitude * kRadian, lon = p.longitude * kRadian;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

Position position_of(Vector v) {
    return {std::atan2(v.y, v.x) / kRadian, std::atan2(v.z, std::hypot(v.x, v.y)) / kRadian};
}

// Angle between two unit vectors; atan2 keeps it accurate for small and large
// angles alike.
double central_angle(Vector a, Vector b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

}  // namespace

double distance_km(Position from, Position to) {
    return kEarthRadiusKm * central_angle(unit_vector(from), unit_vector(to));
}

double bearing_degrees(Position from, Position to) {
    const double lat1 = from.latitude * kRadian, lat2 = to.latitude * kRadian;
    const double dlon = (to.longitude - from.longitude) * kRadian;
    const double y = std::sin(dlon) * std::cos(lat2);
    const double x =
        std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
    if (x == 0 && y == 0) return 0;
    double bearing = std::atan2(y, x) / kRadian;
    if (bearing < 0) bearing += 360.0;
    if (bearing >= 360.0) bearing -= 360.0;
    return bearing;
}

Position destination(Position from, double bearing, double distance) {
    const double lat1 = from.latitude * kRadian, lon1 = from.longitude * kRadian;
    const double delta = distance / kEarthRadiusKm, theta = bearing * kRadian;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(delta) +
                                  std::cos(lat1) * std::sin(delta) * std::cos(theta));
    const double lon2 = lon1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(lat1),
                                          std::cos(delta) - std::sin(lat1) * std::sin(lat2));
    double longitude = lon2 / kRadian;
    // Keep the longitude within -180 to 180 degrees.
    longitude = std::remainder(longitude, 360.0);
    return {longitude, lat2 / kRadian};
}

Position nearest_on_arc(Position p, Position a, Position b) {
    const Vector vp = unit_vector(p), va = unit_vector(a), vb = unit_vector(b);
    const auto nearer_end = [&] { return central_angle(vp, va) <= central_angle(vp, vb) ? a : b; };
    const Vector normal = cross(va, vb);
    const double normal_length = length(normal);
    // Coinciding or opposite ends do not define a single great circle.
    if (normal_length < 1e-12) return nearer_end();
    const Vector n = (1.0 / normal_length) * normal;
    // Project p onto the great circle's plane, then push it out to the sphere.
    const Vector foot = vp - dot(vp, n) * n;
    const double foot_length = length(foot);
    if (foot_length < 1e-12) return nearer_end();
    const Vector c = (1.0 / foot_length) * foot;
    // c is on the arc if going a -> c -> b is no longer than a -> b.
    if (central_angle(va, c) + central_angle(c, vb) <= central_angle(va, vb) + 1e-12) {
        return position_of(c);
    }
    return nearer_end();
}

}  // namespace stand_in
