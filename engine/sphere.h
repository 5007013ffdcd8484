// Great circles on a sphere of radius 6371 km: distances, bearings, the point
// reached along a bearing, and the point of a great-circle arc nearest to
// another point.
#pragma once

#include "record.h"

namespace stand_in {

inline constexpr double kEarthRadiusKm = 6371.0;

double distance_km(Position from, Position to);
// Initial bearing from `from` towards `to`, in degrees clockwise from north,
// from 0 up to (not including) 360; 0 when the two points coincide.
double bearing_degrees(Position from, Position to);
// The point reached from `from` after `distance` km along the initial bearing.
Position destination(Position from, double bearing, double distance);
// The point of the shorter great-circle arc from a to b nearest to p.
Position nearest_on_arc(Position p, Position a, Position b);

}  // namespace stand_in
