// The vector blender's loops with SSE2; this file alone is built with it enabled.
#include "blend/vector_rows.h"

const FormatLoops kSse2Loops = VectorRows<platform::Sse2Lanes>::kLoops;
