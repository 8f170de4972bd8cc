// The keyed copy's rows with AVX-512; this file alone is built with it enabled.
#include "platform/pixels/keyed_rows.h"

namespace platform {

const KeyedRows kAvx512KeyedRows{VectorKeyedRows<Avx512Lanes>::Row16, KeyedRow24Sse2,
                                 VectorKeyedRows<Avx512Lanes>::Row32};

}  // namespace platform
