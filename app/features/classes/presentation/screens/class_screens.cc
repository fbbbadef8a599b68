/*
 * Registers a factory that builds a new ClassesScreen, wrapped as a page view, each time the
 * classes route's entry is called.
 */
#include "features/classes/presentation/screens/class_screens.h"

#include "app/routing/app_router.h"
#include "features/classes/presentation/screens/classes_screen.h"

namespace klemvora {

void registerClassScreens(Screens& screens) {
  screens.pages[routes::kClasses] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<ClassesScreen>(context));
  };
}

}  // namespace klemvora
