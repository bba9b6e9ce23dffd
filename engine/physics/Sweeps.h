#pragma once
// Exact sweeps of an upright capsule (the character controller's) against
// level shapes, in the frame of the shape it is swept against: o is the
// moving capsule's centre, d its motion, r its radius and h its core
// half-height (the straight part between the caps). A hit gives the fraction
// of d at first touch, the normal pointing from the shape towards the moving
// capsule and the touched point on the shape. A capsule that already touches
// or overlaps the shape hits it at fraction 0, whichever way it moves.
// For the physics library's own files: it speaks Bullet's types.
#include <LinearMath/btVector3.h>

namespace engine::physics_detail {

// Against a box of the given half extents whose up axis is the capsule's.
bool SweepUprightCapsuleBox(const btVector3& o, const btVector3& d, const btVector3& half, btScalar r, btScalar h,
                            btScalar& fraction, btVector3& normal, btVector3& point);

// Against an upright capsule of radius r2 and core half-height h2. Capsules
// that overlap with their cores on one vertical line have no side to part
// towards: the move is stopped where it starts, squarely against it.
bool SweepUprightCapsules(const btVector3& o, const btVector3& d, btScalar r, btScalar h, btScalar r2, btScalar h2,
                          btScalar& fraction, btVector3& normal, btVector3& point);

}  // namespace engine::physics_detail
