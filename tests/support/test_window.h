// A window for platform tests that need one (exclusive mode, input delivery), whose
// procedure is the default one.
#pragma once

#include "platform/api/window.h"

namespace testing_support {

// Registers the class on first use; the window lives until destroyed or the platform is
// reset.
HWND CreateTestWindow();

}  // namespace testing_support
