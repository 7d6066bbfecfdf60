// The scans of the block body that this build chooses against the
// byte-at-a-time rules (block_bodies.h).
#define BODY_SUITE(name) name

#include "block_bodies.h"
