/*
 * Insets centred content: width 1039 gives (1039 - 839) / 2 = 100, width 871 or less gives 16.
 */
#include "core/theme/app_breakpoints.h"

#include <algorithm>

namespace klemvora {

double AppBreakpoints::getDetailsHorizontalPadding(double width) {
  return std::max(16.0, (width - medium) / 2.0);
}

}  // namespace klemvora
