// The vector blender's loops with AVX-512; this file alone is built with it enabled.
#include "blend/vector_rows.h"

const FormatLoops kAvx512Loops = VectorRows<platform::Avx512Lanes>::kLoops;
