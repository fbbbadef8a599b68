/*
 * Registers a factory under the templates route that builds a new templates screen from the given
 * context at each call and wraps it as a page view.
 */
#include "features/ticket_templates/presentation/screens/ticket_template_screens.h"

#include "app/routing/app_router.h"
#include "features/ticket_templates/presentation/screens/ticket_templates_screen.h"

namespace klemvora {

void registerTicketTemplateScreens(Screens& screens) {
  screens.pages[routes::kTicketTemplates] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<TicketTemplatesScreen>(context));
  };
}

}  // namespace klemvora
