// The keyed copy's rows with NEON; this file alone is built with it enabled. Three-byte
// pixels go one at a time.
#include "platform/pixels/keyed_rows.h"

namespace platform {

const KeyedRows kNeonKeyedRows{VectorKeyedRows<NeonLanes>::Row16, KeyedRowScalar<3>,
                               VectorKeyedRows<NeonLanes>::Row32};

}  // namespace platform
