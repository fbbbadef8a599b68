#pragma once

namespace klemvora {

// Makes every window of the process scroll the widget that takes the
// keyboard focus into view inside each scrolled part it sits in (a sheet's
// body, a page, a detail view). A scrolled window with a plain box in it
// does not follow the focus by itself, so Tab could land on a field below
// the visible part: the user no longer sees where they are and the field
// reads as not showing to screen readers. Installed once; calling it again
// does nothing.
void keepKeyboardFocusInView();

}  // namespace klemvora
