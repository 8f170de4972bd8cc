// The keyed copy's rows with AVX2; this file alone is built with it enabled.
#include "platform/pixels/keyed_rows.h"

namespace platform {

const KeyedRows kAvx2KeyedRows{VectorKeyedRows<Avx2Lanes>::Row16, KeyedRow24Sse2,
                               VectorKeyedRows<Avx2Lanes>::Row32};

}  // namespace platform
