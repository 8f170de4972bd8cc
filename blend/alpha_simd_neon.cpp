// The vector blender's loops with NEON; this file alone is built with it enabled.
#include "blend/vector_rows.h"

const FormatLoops kNeonLoops = VectorRows<platform::NeonLanes>::kLoops;
