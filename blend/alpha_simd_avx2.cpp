// The vector blender's loops with AVX2; this file alone is built with it enabled.
#include "blend/vector_rows.h"

const FormatLoops kAvx2Loops = VectorRows<platform::Avx2Lanes>::kLoops;
